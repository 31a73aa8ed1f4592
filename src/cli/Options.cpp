// The command line, parsed with CLI11.
#include <CLI/CLI.hpp>
#include <charconv>
#include <string>
#include <vector>

#include "Request.h"
#include "Settings.h"

namespace vkp::cli {
namespace {

std::vector<uint32_t> Speeds() {
  // Copies the speed table into a vector for CLI::IsMember.
  return {config::kSpeedTable.begin(), config::kSpeedTable.end()};
}

// The speeds as texts and "all".
std::vector<std::string> ScanSpeeds() {
  std::vector<std::string> texts;
  texts.reserve(config::kSpeedTable.size() + 1);
  for (uint32_t speed : config::kSpeedTable)
    texts.push_back(std::to_string(speed));
  texts.emplace_back("all");
  return texts;
}

// The options shared by the device commands. port_required is false for commands that can also
// read a file instead of the meter.
void AddLineOptions(CLI::App& sub, LineOptions& line, bool port_required) {
  auto* port = sub.add_option("--port", line.port,
                              "Порт: путь к устройству, COMn, tcp://узел:порт или sim "
                              "(встроенный имитатор прибора)");
  if (port_required) port->required();
  sub.add_option("--speed", line.speed, "Скорость, бит/с")
      ->check(CLI::IsMember(Speeds()))
      ->capture_default_str();
  sub.add_option("--addr", line.address, "Сетевой адрес прибора")
      ->check(CLI::Range(0, 127))
      ->capture_default_str();
  // No default is captured, because 0 means the operations keep their own count. The range check
  // applies only when the option is given.
  sub.add_option("--retries", line.retries, "Число попыток каждого обмена (1-24)")
      ->check(CLI::Range(1, 24));
  sub.add_flag("--trace", line.trace,
               "Каждый посланный и принятый кадр в шестнадцатеричном виде с меткой времени "
               "на стандартный поток ошибок");
}

// A CLI11 validator reports success with an empty string and failure with the message. The parsed
// numbers are thrown away here; they are read again later from scan_range.
CLI::Validator RangeValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int first = 0;
        int last = 0;
        return ParseAddressRange(text, first, last) ? "" : "ожидается A-B, адреса 0-127";
      },
      "A-B");
}

void DefineScan(CLI::App& app, Request& r) {
  auto* sub = app.add_subcommand("scan", "Найти приборы на линии: адрес, скорость, идентификатор");
  // scan uses its own --port, plus a --speed kept as text so that it can be "all", instead of
  // AddLineOptions.
  sub->add_option("--port", r.line.port, "Порт: путь к устройству, COMn, tcp://узел:порт или sim")
      ->required();
  sub->add_option("--speed", r.scan_speed, "Скорость, бит/с, или all для всех трёх")
      ->check(CLI::IsMember(ScanSpeeds()))
      ->capture_default_str();
  sub->add_option("--range", r.scan_range, "Адреса, A-B")
      ->check(RangeValidator())
      ->capture_default_str();
  sub->add_option("--timeout", r.scan_timeout_ms, "Ожидание ответа на адрес, мс")
      ->check(CLI::Range(10, 2000))
      ->capture_default_str();
  sub->add_flag("--trace", r.line.trace, "Кадры обмена на стандартный поток ошибок");
  sub->add_flag("--json", r.json, "Вывод в JSON");
  // CLI11 runs a subcommand's callback only when that subcommand was parsed, so command records
  // the one that was chosen.
  sub->callback([&r] { r.command = Command::kScan; });
}

void DefineRead(CLI::App& app, Request& r) {
  auto* sub = app.add_subcommand("read", "Прочитать конфигурацию из прибора");
  AddLineOptions(*sub, r.line, true);
  sub->add_option("-o,--output", r.output,
                  "Сохранить в файл .cx4; без имени: имя по номеру и дате в папке Data")
      ->expected(0, 1);
  sub->add_flag("--json", r.json, "Вывод в JSON");
  sub->callback([&r, sub] {
    r.command = Command::kRead;
    // output alone can't tell "-o" with no name from no -o at all, so the option's count is
    // recorded as well.
    r.output_given = sub->count("--output") > 0;
  });
}

void DefineWrite(CLI::App& app, Request& r) {
  auto* sub = app.add_subcommand(
      "write", "Записать конфигурацию из файла .cx4 в прибор (как \"Записать из файла\")");
  sub->add_option("FILE", r.file, "Файл конфигурации")->required();
  AddLineOptions(*sub, r.line, true);
  sub->add_flag("-y,--yes", r.yes, "Не спрашивать подтверждения");
  sub->add_flag("--dry-run", r.dry_run, "Только показать отличия, ничего не записывать");
  sub->add_flag("--json", r.json, "Отличия в JSON");
  sub->callback([&r] { r.command = Command::kWrite; });
}

void DefineShow(CLI::App& app, Request& r) {
  auto* sub = app.add_subcommand("show", "Показать конфигурацию из файла (или meter: из прибора)");
  sub->add_option("SOURCE", r.file, "Файл .cx4 или meter")->required();
  AddLineOptions(*sub, r.line, false);
  sub->add_flag("--json", r.json, "Вывод в JSON");
  sub->callback([&r] { r.command = Command::kShow; });
}

void DefineDiff(CLI::App& app, Request& r) {
  auto* sub = app.add_subcommand("diff", "Отличия двух конфигураций (файлы или meter) по полям");
  sub->add_option("A", r.a, "Файл .cx4 или meter")->required();
  sub->add_option("B", r.b, "Файл .cx4 или meter")->required();
  AddLineOptions(*sub, r.line, false);
  sub->add_flag("--json", r.json, "Вывод в JSON");
  sub->callback([&r] { r.command = Command::kDiff; });
}

void DefineService(CLI::App& app, Request& r) {
  auto* clock = app.add_subcommand("clock", "Установить часы прибора по часам компьютера");
  AddLineOptions(*clock, r.line, true);
  clock->callback([&r] { r.command = Command::kClock; });

  auto* reset = app.add_subcommand("reset-integrators", "Сбросить архив и интеграторы прибора");
  AddLineOptions(*reset, r.line, true);
  reset->add_flag("-y,--yes", r.yes, "Не спрашивать подтверждения");
  reset->callback([&r] { r.command = Command::kResetIntegrators; });

  auto* coef = app.add_subcommand("coefficients", "Коэффициенты каналов из прибора или файла");
  coef->add_option("SOURCE", r.file, "Файл .cx4 или meter (по умолчанию meter)");
  AddLineOptions(*coef, r.line, false);
  coef->add_flag("--json", r.json, "Вывод в JSON");
  coef->callback([&r] { r.command = Command::kCoefficients; });
}

void DefineJournal(CLI::App& app, Request& r) {
  auto* sub = app.add_subcommand("journal", "Журнал изменений приборов (journal.csv в папке Data)");
  sub->add_option("--serial", r.serial, "Только записи прибора с этим заводским номером");
  sub->add_flag("--json", r.json, "Вывод в JSON");
  sub->callback([&r] { r.command = Command::kJournal; });
}

void DefineReport(CLI::App& app, Request& r) {
  auto* sub = app.add_subcommand(
      "report", "Протокол конфигурации (HTML) из файла .cx4 или из прибора (--port)");
  sub->add_option("SOURCE", r.file, "Файл .cx4 или meter (по умолчанию meter)");
  sub->add_option("-o,--output", r.output, "Файл протокола .html")->required();
  AddLineOptions(*sub, r.line, false);
  sub->callback([&r] { r.command = Command::kReport; });
}

}  // namespace

bool ParseAddressRange(const std::string& text, int& first, int& last) {
  // "10-20" gives a="10", b="20". "5" has no dash, so substr(0, npos) takes it all and b repeats
  // it, giving 5-5.
  const std::size_t dash = text.find('-');
  const std::string a = text.substr(0, dash);
  const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
  const auto number = [](const std::string& s, int& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be digits that parse completely, within 0..127. "-5", "10-", "1-2-3" and
    // "1x" all fail, and "3-2" fails on first <= last.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && v >= 0 && v <= 127;
  };
  return number(a, first) && number(b, last) && first <= last;
}

bool ParseCommandLine(const std::vector<std::string>& args, Request& request, std::ostream& out,
                      std::ostream& err, int* exit_status) {
  CLI::App app{"Настройка вычислителя ВКП-ЗРН по линии Modbus RTU", "vkpcfg"};
  // Exactly one subcommand must be given.
  app.require_subcommand(1);
  DefineScan(app, request);
  DefineRead(app, request);
  DefineWrite(app, request);
  DefineShow(app, request);
  DefineDiff(app, request);
  DefineService(app, request);
  DefineJournal(app, request);
  DefineReport(app, request);
  // CLI11's vector overload of parse takes the arguments from the back of the vector, so they are
  // reversed to keep command-line order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error and returns CLI11's code. Success comes only from
    // --help, and every other code becomes kExitUsage.
    const int code = app.exit(e, out, err);
    *exit_status = code == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
    return false;
  }
  return true;
}

}  // namespace vkp::cli
