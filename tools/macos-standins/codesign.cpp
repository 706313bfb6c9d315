// Stand-in for the platform's code signing tool where it does not exist: the bundle's
// recorded file digests take the place of its signature.
//   codesign --verify [--deep] [--strict] BUNDLE   exit 1 with the first difference
//   codesign --sign - BUNDLE                       record the digests
#include "BundleDigests.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 2 && args.front() == "--verify") {
            const std::string problem = quorvel::standins::checkDigests(args.back());
            if (problem.empty())
                return 0;
            std::cerr << problem << '\n';
            return 1;
        }
        if (args.size() == 3 && args[0] == "--sign") {
            quorvel::standins::recordDigests(args.back());
            return 0;
        }
        std::cerr << "usage: codesign --verify [--deep] [--strict] BUNDLE | codesign --sign - BUNDLE\n";
        return 2;
    } catch (const std::exception &error) {
        std::cerr << args.back() << ": " << error.what() << '\n';
        return 1;
    }
}
