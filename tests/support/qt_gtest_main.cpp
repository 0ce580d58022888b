// main() for GoogleTest programs that drive widgets: a QApplication must exist first.
#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Qt's painter fills tall areas on its shared thread pool. Its threads are ended here, while the
    // program still runs: left to the pool's own teardown at exit, a thread still finishing made the
    // leak checker report Qt's per-thread data once on a busy machine.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
