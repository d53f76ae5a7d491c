#include "platform/program_arguments.h"

namespace port {

bool ProgramArguments(int argc, char** argv, std::vector<std::string>* args,
                      std::string* /*error*/) {
  args->clear();
  for (int i = 1; i < argc; ++i)
    args->emplace_back(argv[i]);
  return true;
}

}  // namespace port
