/*
 * Passes the arguments and standard streams to RunZarnet and returns its status.
 */
#include "uZarnetTool.h"

#include <iostream>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const int status = RunZarnet({argv + 1, argv + argc}, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
