// SPDX-License-Identifier: GPL-2.0-or-later
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // QProcess needs an application object; the tests never run its loop.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
