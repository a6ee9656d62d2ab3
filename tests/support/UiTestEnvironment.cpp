// Initialises the application object and COM for the user-interface thread once for every
// test program that shows windows.
#include <gtest/gtest.h>

#include <memory>

#include "ui/Application.h"

namespace {

class UiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    com_ = std::make_unique<zorn::sys::com_apartment>();
    zorn::ui::Application::Get().Initialize(::GetModuleHandleW(nullptr), u"Tamsel 프로그램 설치");
  }
  void TearDown() override { com_.reset(); }

 private:
  std::unique_ptr<zorn::sys::com_apartment> com_;
};

[[maybe_unused]] testing::Environment* const kUiEnvironment =
    testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
