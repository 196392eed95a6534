// zelreg: the stand-in registry from the command line (see ZelregCommands.h).
#include "zelreg/ZelregCommands.h"

#include <iostream>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return zelreg::RunCommand({argv + 1, argv + argc}, std::cin, std::cout, std::cerr);
}
