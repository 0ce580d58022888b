// How a terminal window and a socket control reach each other without either library depending on
// the other: the window holds a (nullable) TIpSockControlLink, the control knows its terminals as
// TIpSockTerminal. Sockets are known by their number, the window's "terminal id" (-1 for none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Flag bits for TIpSockControlLink::WriteBuffer and WriteText; what a socket does with them is up to
// the socket objects. A window-size report goes out with both command bits set.
constexpr uint8_t kIpWriteTelnetCommand = 0x01; // the bytes are a Telnet command sequence
constexpr uint8_t kIpWriteNoEscape = 0x02;      // IAC bytes are already doubled where they must be

// A terminal window as the socket control sees it.
class TIpSockTerminal
{
public:
    virtual ~TIpSockTerminal() = default;
    // Appends Columns div 256, Columns mod 256, Rows div 256, Rows mod 256.
    virtual void AppendWindowSize(std::string& bytes) const = 0;
    // A socket's notice for this window (code 1 with state 1: the socket is open and the window may
    // take it as its terminal id; code 2: the socket is gone). Any thread: the window handles it
    // later on its own thread.
    virtual void PostSocketNotice(int32_t socket, int32_t code, int32_t state) = 0;
    // Received bytes for this window's input queue. Any thread, like PostSocketNotice.
    virtual void PostSocketData(std::string bytes) = 0;
    // The socket control is going away: forget it (Active off, no control, terminal id -1). The
    // window may still call Detach/Unregister on it from here.
    virtual void SockControlRemoved() = 0;
};

// A socket control as a terminal window sees it. All calls come from the control's own thread,
// except where marked.
class TIpSockControlLink
{
public:
    virtual ~TIpSockControlLink() = default;
    // Called when the window is created and destroyed; RegisterTerminal returns the window's index
    // in the control's list.
    virtual int32_t RegisterTerminal(TIpSockTerminal* window) = 0;
    virtual void UnregisterTerminal(TIpSockTerminal* window) = 0;
    // false when the control has no such socket (the window then sets its terminal id to -1).
    virtual bool AttachTerminalWindow(int32_t socket, TIpSockTerminal* window) = 0;
    virtual void DetachTerminalWindow(int32_t socket, TIpSockTerminal* window) = 0;
    // The window that receives the host's data for the socket; nullptr when none or no socket.
    virtual TIpSockTerminal* GetMasterTerminal(int32_t socket) = 0;
    // nullptr clears the role; nothing happens when the socket does not exist.
    virtual void SetMasterTerminal(int32_t socket, TIpSockTerminal* terminal) = 0;
    // Hands bytes to the socket's write; throws EIpNoSocketError "Socket not assigned" when the
    // control has no such socket.
    virtual void WriteBuffer(int32_t socket, const void* data, size_t count, uint8_t flag) = 0;
    virtual void WriteText(int32_t socket, std::string_view text, uint8_t flag) = 0;
    // The window's Columns or Rows changed: the control sends the new size to the host later, on
    // its own thread. Any thread.
    virtual void NotifyWindowSize(int32_t socket) = 0;
};
