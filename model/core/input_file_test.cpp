#include "core/input_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

// What a reader of a whole file meets: a file, no file, a folder of the
// file's name (which the system opens as if it were a file) and a folder
// reached through a link.
TEST(InputFile, AFolderIsRefusedAtTheOpenAsAMissingFileIs) {
  TempRoot root;
  root.write_file("data.dat", "1 2 3\n");
  fs::create_directories(root.path() / "folder.dat");
  fs::create_directory_symlink(root.path() / "folder.dat", root.path() / "link.dat");
  const struct {
    const char* name;
    int error;
    const char* text;
  } cases[] = {
      {"data.dat", 0, "1 2 3\n"},
      {"missing.dat", ENOENT, ""},
      {"folder.dat", EISDIR, ""},
      {"link.dat", EISDIR, ""},
  };
  for (const auto& c : cases) {
    std::ifstream in;
    EXPECT_EQ(open_input_file(in, root.path() / c.name), c.error) << c.name;
    EXPECT_EQ(in.is_open(), c.error == 0) << c.name;
    EXPECT_EQ(static_cast<bool>(in), c.error == 0) << c.name;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, c.text) << c.name;

    int error = -1;
    std::FILE* file = open_input_cfile(root.path() / c.name, error);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(file != nullptr, c.error == 0) << c.name;
    if (file != nullptr) std::fclose(file);
  }
}

}  // namespace
