/* Test-only preload library for running Windows serial code under Wine on pseudo-terminals.
 *
 * A pseudo-terminal has no modem lines: TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC fail on it.
 * Wine reads the modem lines for WaitCommEvent and for the DTR/RTS calls, so on a
 * pseudo-terminal those fail although the port itself works. Loaded with
 * LD_PRELOAD=libvkp_pty_modem.so wine ..., this library makes the modem-line calls succeed on
 * pseudo-terminals (CTS, DSR and DCD on; settings accepted and forgotten). Every other call,
 * and every call on any other device, goes to the C library unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

/* Unix98 pseudo-terminal slaves have the major numbers 136 to 143. */
static int is_pty_slave(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

static int is_modem_request(unsigned long request) {
  return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

int ioctl(int fd, unsigned long request, ...) {
  static ioctl_fn next;
  va_list args;
  void* arg;
  int saved;
  int rc;

  va_start(args, request);
  arg = va_arg(args, void*);
  va_end(args);
  if (!next) next = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  saved = errno;
  rc = next(fd, request, arg);
  /* ENOTTY: the terminal has no modem lines. Other errors (EIO once the other end has
   * closed) stand. */
  if (rc == 0 || errno != ENOTTY || !is_modem_request(request) || !is_pty_slave(fd)) return rc;
  if (request == TIOCMGET) {
    if (!arg) return rc;
    *(int*)arg = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
  }
  errno = saved;
  return 0;
}
