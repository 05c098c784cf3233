// kaziderod-cli: the headless front end of KaZiderOD.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kaz::cli::RunCli(args, std::cin, std::cout, std::cerr);
}
