/*
 * Hands the command line to run_app and exits with its code.
 */
#include "main/run_app.hpp"

int main(int argc, char** argv) {
  return varnik::shell::run_app(argc, argv);
}
