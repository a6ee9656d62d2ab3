// Initialises the application object once for every test program that shows windows.
#include <gtest/gtest.h>

#include "ui/Application.h"

namespace {

class UiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    zorn::ui::Application::Get().Initialize(::GetModuleHandleW(nullptr), u"Tamsel 프로그램 설치");
  }
};

[[maybe_unused]] testing::Environment* const kUiEnvironment =
    testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
