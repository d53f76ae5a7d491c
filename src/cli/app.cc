#include "cli/app.h"

namespace cli {

int Run(int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace cli
