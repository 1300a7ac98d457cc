// When the system refuses another thread, a Start click creates nothing and the program
// goes on. The refusal is real: the process's limit on tasks is lowered before the clicks.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fast/worker.h"
#include "programs.h"
#include "support.h"
#include "synced/worker.h"

using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::RunUntil;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;

namespace {

// The limit on tasks counts every task of the real user.
long TasksOfThisUser() {
    long tasks = 0;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;  // not a process: "self", "thread-self" and the like
        }
        std::error_code error;
        for (const auto& task :
             std::filesystem::directory_iterator(process.path() / "task", error)) {
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("Uid:", 0) == 0) {
                    tasks += std::stol(line.substr(4)) == static_cast<long>(getuid()) ? 1 : 0;
                    break;
                }
            }
        }
    }
    return tasks;
}

// Allows this user `more` tasks beyond those it has, for the rest of this process's life.
bool LimitTasks(long more) {
    rlimit tasks{};
    if (getrlimit(RLIMIT_NPROC, &tasks) != 0) {
        return false;
    }
    // Only the soft limit moves, so that the next case can raise it again.
    tasks.rlim_cur = std::min(tasks.rlim_max, static_cast<rlim_t>(TasksOfThisUser() + more));
    return setrlimit(RLIMIT_NPROC, &tasks) == 0;
}

}  // namespace

class RefusedThreadsTest : public QObject {
    Q_OBJECT

  private slots:
    void clicksBeyondTheLimitCreateNothing_data() {
        kringelei::test::AddProgramRows();
    }

    void clicksBeyondTheLimitCreateNothing() {
        QFETCH(ProgramInfo, program);
        auto form = kringelei::test::ShowForm(program);
        QVERIFY(form);
        std::array<int, 8> wipes{};
        for (int box = 1; box <= 8; ++box) {
            form->PaintBox(box).SetWipeObserver(
                [&wipes, box](const kringelei::platform::TCanvas&) { ++wipes[box - 1]; });
        }
        QVERIFY(LimitTasks(3));
        for (int box = 1; box <= 8; ++box) {
            ClickStart(*form, box);
        }
        const std::size_t running = form->Threads().RunningCount();
        QVERIFY2(running >= 1 && running <= 3, qPrintable(QString::number(running)));
        // The window goes on answering, and the workers that exist, those of the first boxes,
        // go on stepping; the other boxes see nothing.
        QVERIFY(RunUntil([&] {
            return std::all_of(wipes.begin(), wipes.begin() + running,
                               [](int n) { return n >= 3; });
        }));
        QVERIFY(std::all_of(wipes.begin() + running, wipes.end(), [](int n) { return n == 0; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return form->Threads().RunningCount() == 0; }));
        form.reset();
        QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u);
        // Lift the limit again for the next case: the ended workers gave their tasks back.
        QVERIFY(LimitTasks(64));
    }
};

int main(int argc, char** argv) {
    // The limit binds only users without the power to exceed it: root becomes nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::perror("dropping root");
        return 1;
    }
    QApplication application(argc, argv);
    RefusedThreadsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_refused_threads.moc"
