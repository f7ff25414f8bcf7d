/* The least a second start can do: connect to the running instance's socket,
 * send the same notification (working directory, two zero bytes, arguments
 * joined by zero bytes) and exit. The second-start benchmark measures the
 * shell against this. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static const char kPath[] = "/tmp/com_tillora_desktop_si.sock";

int main(int argc, char** argv) {
  char message[8192];
  size_t length = 0;
  if (!getcwd(message, sizeof message - 2)) message[0] = '\0';
  length = strlen(message);
  message[length++] = '\0';
  message[length++] = '\0';
  for (int i = 0; i < argc; ++i) {
    size_t size = strlen(argv[i]);
    if (length + size + 1 > sizeof message) return 2;
    if (i > 0) message[length++] = '\0';
    memcpy(message + length, argv[i], size);
    length += size;
  }

  struct sockaddr_un address = {.sun_family = AF_UNIX};
  memcpy(address.sun_path, kPath, sizeof kPath);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) return 1;
  for (size_t sent = 0; sent < length;) {
    ssize_t n = send(fd, message + sent, length - sent, MSG_NOSIGNAL);
    if (n <= 0) return 1;
    sent += (size_t)n;
  }
  close(fd);
  return 0;
}
