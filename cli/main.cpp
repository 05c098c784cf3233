// kaziderod-cli: the headless front end.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "usage: kaziderod-cli COMMAND [ARGS]\n");
  return 2;
}
