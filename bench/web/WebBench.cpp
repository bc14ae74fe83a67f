// A read (getElementText), a write (setElementText) and a table command (setCellText) of
// the page bridge on a loaded page offscreen, each beside one bare runJavaScript round trip,
// the least any document call can cost. Prints the median of each and its ratio to that
// floor; and, for scale, a bare round trip that writes a cell itself: a page change costs
// the renderer more than the empty script of the floor.
#include "CppWebBrowser.h"
#include "KuWeb.h"
#include "TKuWebControl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWarmUp = 30;
constexpr int kSamples = 400;

const char* const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bench</title></head><body>
<input id="KU_Name" type="text" value="张三">
<table id="KU_Table">
<tr><td></td><td></td></tr><tr><td></td><td></td></tr><tr><td></td><td></td></tr>
<tr><td></td><td></td></tr><tr><td></td><td></td></tr></table>
<input id="IN_PARAM" type="hidden"><input id="OUT_PARAM" type="hidden">
</body></html>
)";

const char* const kCommands = "[setCellText]\r\n"
                              "var f = document.getElementById('IN_PARAM').value.split(',');\r\n"
                              "document.getElementById(f[0]).rows[Number(f[1])]"
                              ".cells[Number(f[2])].textContent = f.slice(3).join(',');\r\n"
                              "[setCellText]\r\n";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Measured
{
    const char* name;
    std::function<void(int)> operation;
    std::vector<qint64> nanoseconds;
};

double medianMicroseconds(std::vector<qint64> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2] / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // The bench runs as an installed program whose data folder is a scratch folder.
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    const QString page = folder.filePath(QStringLiteral("bench.htm"));
    if (!writeFile(page, kPage) || !QDir(folder.path()).mkdir(QStringLiteral("qinghe")) ||
        !writeFile(folder.filePath(QStringLiteral("qinghe/WebControllCmd.txt")), kCommands)) {
        std::fprintf(stderr, "cannot write the bench page\n");
        return 1;
    }

    QWebEngineView view;
    view.resize(800, 500);
    view.show();
    TCppWebBrowser browser(&view);
    KUWEB::TKuWeb web(&browser, nullptr);
    bool complete = false;
    browser.OnDocumentComplete = [&complete] { complete = true; };
    browser.Navigate(page);
    if (!QTest::qWaitFor([&complete] { return complete; }, 30000)) {
        std::fprintf(stderr, "the bench page did not load\n");
        return 1;
    }
    auto table = WEB_ELEMENT::create<WEB_ELEMENT::TWebTable>(QStringLiteral("KU_Table"), &web);

    const QString name = QStringLiteral("KU_Name");
    std::vector<Measured> measured{
        {"runJavaScript round trip (floor)", [&](int) { browser.evaluate(QStringLiteral("1")); }},
        {"getElementText", [&](int) { web.getElementText(name); }},
        {"setElementText", [&](int i) { web.setElementText(name, QString::number(i)); }},
        {"setCellText",
         [&](int i) { table->setCellText(i % 5, i % 2, QStringLiteral("李四,%1").arg(i)); }},
        {"bare round trip writing a cell",
         [&](int i) {
             browser.evaluate(QStringLiteral("document.getElementById('KU_Table').rows[%1]"
                                             ".cells[%2].textContent = '%3'")
                                  .arg(i % 5)
                                  .arg(i % 2)
                                  .arg(i));
         }},
    };
    // Interleaved, so that drift of the machine falls on all alike.
    for (int i = 0; i < kWarmUp + kSamples; ++i) {
        for (Measured& m : measured) {
            QElapsedTimer timer;
            timer.start();
            m.operation(i);
            if (i >= kWarmUp)
                m.nanoseconds.push_back(timer.nsecsElapsed());
        }
    }

    const double floor = medianMicroseconds(measured.front().nanoseconds);
    std::printf("median of %d calls each, loaded page, offscreen\n", kSamples);
    for (const Measured& m : measured) {
        const double median = medianMicroseconds(m.nanoseconds);
        std::printf("%-34s %9.1f us   %5.2f x floor\n", m.name, median, median / floor);
    }
    return 0;
}
