// Stand-in for the platform's copy tool where it does not exist: the two uses the
// installer and its helper make of it.
//   ditto -x -k ZIP FOLDER   unpack ZIP into the existing FOLDER
//   ditto SOURCE TARGET      copy the tree SOURCE to TARGET, links as links
#include "ZipExtract.h"

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    try {
        if (argc == 5 && std::string(argv[1]) == "-x" && std::string(argv[2]) == "-k") {
            if (!fs::is_directory(argv[4]))
                throw std::runtime_error(std::string("no such folder: ") + argv[4]);
            quorvel::standins::extractZip(argv[3], argv[4]);
            return 0;
        }
        if (argc == 3) {
            fs::copy(argv[1], argv[2], fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            return 0;
        }
        std::cerr << "usage: ditto -x -k ZIP FOLDER | ditto SOURCE TARGET\n";
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "ditto: " << error.what() << '\n';
        return 1;
    }
}
