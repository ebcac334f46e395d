// Helpers of the image tests: a scratch directory per test, and running a statement in
// a death test with standard output sent to the error stream so its text can be matched.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "image/f000_image.h"
#include "fixtures/image_builder.h"

class IMAGE_TEST_BASE : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("korvax_image_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    directory = dir.string() + "/";
    image_layout = {};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string write_image(const std::string& name, const byte_vector& bytes) {
    write_file(directory + name, bytes);
    return directory + name;
  }

  std::filesystem::path dir;
  std::string directory;
};

// Death-test statements print their fatal text on standard output; gtest matches the
// error stream, so the child's output is joined to it first.
inline void stdout_to_stderr() {
  std::fflush(stdout);
  dup2(fileno(stderr), fileno(stdout));
}
