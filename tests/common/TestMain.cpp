// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/TestMain.h"

#ifdef MERLOX_TEST_CORE_APPLICATION
#include <QCoreApplication>
#else
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#endif

#include <gtest/gtest.h>

#include <utility>

namespace testmain {
namespace {

std::function<std::shared_ptr<void>()>& BeforeApplication()
{
    static std::function<std::shared_ptr<void>()> prepare;
    return prepare;
}

// What the program's CBeforeApplication made, or an empty object without one;
// null when it failed.
std::shared_ptr<void> Prepare()
{
    const std::function<std::shared_ptr<void>()>& prepare = BeforeApplication();
    return prepare ? prepare() : std::make_shared<int>();
}

} // namespace

CBeforeApplication::CBeforeApplication(std::function<std::shared_ptr<void>()> prepare)
{
    BeforeApplication() = std::move(prepare);
}

} // namespace testmain

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests, as test discovery does, needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
#ifdef MERLOX_TEST_CORE_APPLICATION
    // These programs start the panel as a program of its own; its environment
    // is theirs, left as the test run has it.
    const std::shared_ptr<void> prepared = testmain::Prepare();
    if (!prepared)
        return 1;
    QCoreApplication app(argc, argv);
#else
    QTemporaryDir runtimeDir;
    if (!runtimeDir.isValid())
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    const std::shared_ptr<void> prepared = testmain::Prepare();
    if (!prepared)
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
#endif
    return RUN_ALL_TESTS();
}
