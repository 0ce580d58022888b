// Shows vttest's recorded output in the terminal window, one pause at a time, so that a person can
// compare it with another terminal by eye; "colors" shows the colours and attributes instead.
//   terminal_demo [MENU [PAUSE]]    MENU 1, 2, 3, 4, 7, 8, 9 or colors; PAUSE counts from 1
// F2 goes on to the next pause. VTTEST_RECORDINGS in the environment names another recordings folder.
#include "terminal/IpVT100EmulatorEx.h"
#include "terminal/conformance/VttestRecording.h"
#include "terminal/widget/IpTerminal.h"

#include <QApplication>
#include <QKeyEvent>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every colour as foreground and background, bold, underline, blink, reverse, a double-size
// heading and a line-drawing box.
std::string ColourSample()
{
    std::string out = "\033[2J\033[H\033#3 Colours and attributes\r\n\033#4 Colours and attributes\r\n\r\n";
    for (int back = 40; back <= 47; ++back) {
        for (int fore = 30; fore <= 37; ++fore)
            out += "\033[0;" + std::to_string(fore) + ";" + std::to_string(back) + "m " +
                   std::to_string(fore) + " ";
        out += "\033[0m  ";
        for (int fore = 30; fore <= 37; ++fore)
            out += "\033[0;1;" + std::to_string(fore) + ";" + std::to_string(back) + "mB";
        out += "\033[0m\r\n";
    }
    out += "\r\n\033[1mbold\033[0m \033[4munderline\033[0m \033[5mblink\033[0m \033[7mreverse\033[0m "
           "\033[1;4;5;7mall four\033[0m\r\n\r\n";
    out += "\033(0lqqqqqqqqqqqqqqqqqqwqqqqqqqqqk\r\nx\033(B line drawing    \033(0x\033(B "
           "\xB0\xB1\xB2\xDB     \033(0x\r\nmqqqqqqqqqqqqqqqqqqvqqqqqqqqqj\033(B\r\n";
    out += "\033#6double width\r\n";
    return out;
}

class Demo : public QObject
{
public:
    Demo(TIpTerminalEx& terminal, std::string stream, std::vector<size_t> pauses, std::string title)
        : terminal_(terminal), stream_(std::move(stream)), pauses_(std::move(pauses)),
          title_(std::move(title))
    {
        terminal_.installEventFilter(this);
    }

    void ShowPause(size_t pause)
    {
        size_t end = pause < pauses_.size() ? pauses_[pause] : stream_.size();
        terminal_.WriteString(std::string_view(stream_).substr(done_, end - done_));
        done_ = end;
        pause_ = pause;
        terminal_.setWindowTitle(
            QString::fromStdString(title_ + ", screen " + std::to_string(pause + 1) + " of " +
                                   std::to_string(std::max<size_t>(pauses_.size(), 1)) + " (F2: next)"));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F2)
            return false;
        if (pause_ + 1 < pauses_.size())
            ShowPause(pause_ + 1);
        return true;
    }

private:
    TIpTerminalEx& terminal_;
    std::string stream_;
    std::vector<size_t> pauses_;
    std::string title_;
    size_t done_ = 0;
    size_t pause_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string menu = argc > 1 ? argv[1] : "colors";
    const size_t pause = argc > 2 ? static_cast<size_t>(std::max(std::atoi(argv[2]), 1) - 1) : 0;
    const char* folder = std::getenv("VTTEST_RECORDINGS");
    const std::string recordings = folder != nullptr ? folder : VTTEST_RECORDINGS;

    std::string stream;
    std::vector<size_t> pauses;
    std::string title = "Terminal demo: " + menu;
    if (menu == "colors") {
        stream = ColourSample();
    } else {
        VttestRecording recording = ReadVttestRecording(recordings + "/menu" + menu);
        stream = std::move(recording.stream);
        pauses = std::move(recording.pauses);
        if (stream.empty()) {
            std::fprintf(stderr, "no recording %s/menu%s.bin\n", recordings.c_str(), menu.c_str());
            return 1;
        }
        title = "vttest menu " + menu;
    }

    TIpVT100EmulatorEx emulator;
    TIpTerminalEx terminal;
    terminal.SetEmulator(&emulator);
    terminal.SetColumns(132); // vttest was told it may use 132 columns
    terminal.SetColumns(80);
    terminal.SetTerminalFont(QFont("Courier New", 11));
    terminal.resize(82 * terminal.CellWidth(), 25 * terminal.CellHeight());
    Demo demo(terminal, std::move(stream), std::move(pauses), title);
    for (size_t i = 0; i <= pause; ++i)
        demo.ShowPause(i);
    terminal.show();
    terminal.setFocus();
    return app.exec();
}
