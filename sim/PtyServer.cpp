/*
 * Serves the meter on a raw pseudo-terminal, optionally reachable through a symlink. A worker
 * thread runs ServeLink on the master side. When a client ends, it closes the pair, opens a fresh
 * one and tells the listener the new path. Stop wakes and joins the thread, closes the descriptors
 * and removes the symlink only while it still points at the current terminal.
 */
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "FdLink.h"
#include "Servers.h"

namespace vkp::sim {
namespace {

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Points link at target through a temporary link and a rename. An existing file that is not a
// symlink is left alone.
bool MakeLink(const std::string& target, const std::string& link, std::string* error) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (error) *error = link + " exists and is not a symlink";
    return false;
  }
  // Creates the link under a temporary name and renames it over the target path, so the link is
  // replaced in one step. A leftover temporary name from an earlier attempt is removed first.
  const std::string temp = link + ".tmp" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) {
    if (error) *error = ErrnoText("cannot create symlink " + temp);
    return false;
  }
  if (::rename(temp.c_str(), link.c_str()) != 0) {
    if (error) *error = ErrnoText("cannot rename symlink to " + link);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void RemoveLinkTo(const std::string& link, const std::string& target) {
  char buffer[4096];
  // readlink does not terminate the buffer, so only the n bytes it returned are compared.
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof(buffer));
  if (n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace

struct PtyServer::Impl {
  std::shared_ptr<Meter> meter;
  std::string link_path;
  mutable std::mutex mutex;
  std::string path;
  std::function<void(const std::string&)> listener;
  int master = -1;
  int slave = -1;  // kept open so that the master never sees a hang-up between clients
  Wake wake;
  std::thread thread;

  bool Open(std::string* error);
  void CloseFds();
  void Run();
};

bool PtyServer::Impl::Open(std::string* error) {
  termios raw{};
  ::cfmakeraw(&raw);
  ::cfsetispeed(&raw, B9600);
  ::cfsetospeed(&raw, B9600);
  char name[256] = {};
  // The terminal is opened raw at 9600 baud. The master is non-blocking for the serving loop, and
  // both descriptors are close-on-exec.
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
    if (error) *error = ErrnoText("openpty");
    return false;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  {
    std::lock_guard lock(mutex);
    // The path is set under the mutex because Path() may read it from other threads.
    path = name;
  }
  return link_path.empty() || MakeLink(name, link_path, error);
}

void PtyServer::Impl::CloseFds() {
  if (master >= 0) ::close(master);
  if (slave >= 0) ::close(slave);
  master = slave = -1;
}

void PtyServer::Impl::Run() {
  for (;;) {
    if (ServeLink(*meter, master, false, wake, -1) == LinkEnd::kStopped) return;
    CloseFds();  // the client sees the line go away
    std::string error;
    // If a new terminal cannot be opened, the thread ends and the link is no longer served.
    if (!Open(&error)) return;
    std::function<void(const std::string&)> notify;
    std::string now_path;
    {
      // The listener is copied under the lock and called outside it, so the listener may call
      // Path(), which takes the same mutex, without deadlock.
      std::lock_guard lock(mutex);
      notify = listener;
      now_path = path;
    }
    if (notify) notify(now_path);
  }
}

PtyServer::PtyServer(std::shared_ptr<Meter> meter) : impl_(std::make_unique<Impl>()) {
  impl_->meter = std::move(meter);
}

PtyServer::~PtyServer() {
  Stop();
}

bool PtyServer::Start(const std::string& link_path, std::string* error) {
  if (impl_->thread.joinable()) {
    if (error) *error = "already started";
    return false;
  }
  if (!impl_->meter || !impl_->wake.Ok()) {
    if (error) *error = "no meter or no wake descriptor";
    return false;
  }
  // Clears any signal left by an earlier Stop, which would otherwise end the new thread at once.
  impl_->wake.Clear();
  impl_->link_path = link_path;
  if (!impl_->Open(error)) {
    impl_->CloseFds();
    return false;
  }
  // The thread holds a raw Impl pointer; the destructor's Stop joins the thread before Impl is
  // freed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
  return true;
}

void PtyServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->wake.Signal();
  impl_->thread.join();
  impl_->CloseFds();
  // The link is removed only if it still points at the current terminal path.
  if (!impl_->link_path.empty()) RemoveLinkTo(impl_->link_path, Path());
}

std::string PtyServer::Path() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->path;
}

void PtyServer::SetPathListener(std::function<void(const std::string&)> listener) {
  std::lock_guard lock(impl_->mutex);
  impl_->listener = std::move(listener);
}

}  // namespace vkp::sim
