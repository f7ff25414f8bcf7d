#include <cstdio>

#include "src/lib/process_start.hpp"
#include "src/lib/run_shell.hpp"

int main() {
  tillora::lib::prepare_process();
  tillora::lib::run_shell();
  std::fflush(stdout);
  return 0;
}
