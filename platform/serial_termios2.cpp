/*
 * Sets and reads a line's speed as a plain number; a change reads the terminal settings first and
 * writes them back with only the speed altered.
 */
#include "platform/serial_termios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace platform::detail {

int SetLineSpeed(int fd, unsigned baud) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  // BOTHER makes the kernel take the rate from c_ispeed and c_ospeed.
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

int GetLineSpeed(int fd, unsigned* baud) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  *baud = t.c_ospeed;
  return 0;
}

}  // namespace platform::detail
