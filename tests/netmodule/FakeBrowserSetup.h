#pragma once
// Puts the fake browser where the module looks for the browser on this target.
#include <filesystem>
#include <string>

class FakeBrowserSetup {
 public:
  FakeBrowserSetup() = default;
  ~FakeBrowserSetup();
  FakeBrowserSetup(const FakeBrowserSetup&) = delete;
  FakeBrowserSetup& operator=(const FakeBrowserSetup&) = delete;

  // false, with the reason, when a real browser of the machine would be found first.
  bool Install(std::string& strSkipReason);
  // The program name the fake browser is started under.
  std::string ExpectedProgramName() const;

 private:
  std::filesystem::path m_pathInstalled;
};
