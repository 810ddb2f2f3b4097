#pragma once
// A terminal for tool windows under test: implements the tool port by recording what a tool
// asks of it, and lets the test play the received side (bytes through the taps, counted
// verdicts). Install it as TerminalPort for the time of a test (FakeToolPort::Installed). Every
// member is virtual so a test can give one call a behaviour of its own.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/HartLink.h"
#include "tools/ToolPort.h"

class FakeToolPort : public IToolPort {
public:
    // ---- what the tool did ----
    std::vector<uint8_t> Sent;        // SendString, SendData, SendTypedByte and btSendClick, in order
    std::vector<uint8_t> EditLine;    // the edit line's bytes since ClearEditLine
    std::vector<std::string> AtCommands;
    std::vector<std::string> Lines;   // "RTS 1", "DTR 0", ... in order
    bool SendEnabled = true;
    int ReceiveWindowClears = 0;

    // ---- the terminal's state the test sets ----
    int32_t Mode = 0;
    bool RxCheck = false;
    bool Hart_ = false;
    bool HartAbort = false;
    LinkKind LinkKind_ = LinkKind::Serial;
    bool Open = true;
    std::string Path;
    std::vector<uint8_t> Reply;       // the reply buffer
    // Answers WaitAtAnswer gives, first to last; 0 (timeout) when none is left.
    std::vector<std::pair<int, std::string>> AtAnswers;
    QWidget* Window = nullptr;

    IHartWindow* HartWindow = nullptr;
    std::vector<std::pair<IReceiveTap*, TapStage>> Taps;
    std::vector<IToolSettings*> SettingsClients;

    // ---- the test plays the received side ----
    // Each byte goes into the reply buffer, then to the capture taps, then to the packet taps,
    // each in the order they were added.
    void Receive(const std::string& bytes)
    {
        for (char c : bytes) {
            const uint8_t b = uint8_t(c);
            Reply.push_back(b);
            for (TapStage stage : {TapStage::Capture, TapStage::Packet})
                for (auto& [tap, s] : std::vector(Taps))
                    if (s == stage)
                        tap->RxByte(b);
        }
    }
    void Verdict(bool ok)
    {
        if (!RxCheck)
            return;
        for (auto& [tap, s] : std::vector(Taps))
            tap->CheckVerdict(ok);
    }

    // Sets TerminalPort to this port while it lives.
    class Installed {
    public:
        explicit Installed(IToolPort& port) : kept_(TerminalPort) { TerminalPort = &port; }
        ~Installed() { TerminalPort = kept_; }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        IToolPort* kept_;
    };

    // ---- IToolPort ----
    void SendString(const char* text) override { Sent.insert(Sent.end(), text, text + std::strlen(text)); }
    void SendData(const uint8_t* data, size_t n) override { Sent.insert(Sent.end(), data, data + n); }
    void SendTypedByte(uint8_t b) override { Sent.push_back(b); }
    void ClearEditLine() override { EditLine.clear(); }
    void PutEditChar(uint8_t b) override { EditLine.push_back(b); }
    void btSendClick() override { Sent.insert(Sent.end(), EditLine.begin(), EditLine.end()); }
    void SetSendEnabled(bool on) override { SendEnabled = on; }
    void SendAtCommand(const std::string& text) override { AtCommands.push_back(text); }
    int WaitAtAnswer(int32_t, char* answer, size_t capacity) override
    {
        if (capacity > 0)
            answer[0] = 0;
        if (AtAnswers.empty())
            return 0;
        auto [result, text] = AtAnswers.front();
        AtAnswers.erase(AtAnswers.begin());
        if (capacity > 0) {
            const size_t n = std::min(text.size(), capacity - 1);
            std::memcpy(answer, text.data(), n);
            answer[n] = 0;
        }
        return result;
    }

    void ResetRxBuffer() override { Reply.clear(); }
    uint32_t RxBufferCount() const override { return uint32_t(Reply.size()); }
    uint32_t CopyRxBuffer(uint8_t* dest, size_t capacity) override
    {
        if (capacity == 0)
            return 0;
        const size_t n = std::min(Reply.size(), capacity >= 2 ? capacity - 2 : 0);
        if (n > 0)
            std::memcpy(dest, Reply.data(), n);
        std::memset(dest + n, 0, std::min<size_t>(2, capacity - n));
        return uint32_t(n);
    }

    void AddReceiveTap(IReceiveTap* tap, TapStage stage) override
    {
        if (std::none_of(Taps.begin(), Taps.end(), [&](auto& t) { return t.first == tap; }))
            Taps.emplace_back(tap, stage);
    }
    void RemoveReceiveTap(IReceiveTap* tap) override
    {
        std::erase_if(Taps, [&](auto& t) { return t.first == tap; });
    }

    int32_t CheckMode() const override { return Mode; }
    bool RxCheckOn() const override { return RxCheck; }
    void SuspendCheckMode() override
    {
        keptMode_ = Mode;
        Mode = 0;
    }
    void RestoreCheckMode() override { Mode = keptMode_; }

    void SetRTS() override { Lines.push_back("RTS 1"); }
    void ClearRTS() override { Lines.push_back("RTS 0"); }
    void SetDTR() override { Lines.push_back("DTR 1"); }
    void ClearDTR() override { Lines.push_back("DTR 0"); }
    LinkKind Link() const override { return LinkKind_; }
    bool LinkOpen() const override { return Open; }

    bool HartMode() const override { return Hart_; }
    HartLink& Hart() override { return hart_; }
    bool HartWaitAbort() const override { return HartAbort; }
    void SetHartWindow(IHartWindow* window) override { HartWindow = window; }

    QWidget* MainWindow() override { return Window; }
    void ClearReceiveWindow() override { ++ReceiveWindowClears; }

    std::string SettingsPath() const override { return Path; }
    void AddSettingsClient(IToolSettings* tool) override
    {
        if (std::find(SettingsClients.begin(), SettingsClients.end(), tool) == SettingsClients.end())
            SettingsClients.push_back(tool);
    }
    void RemoveSettingsClient(IToolSettings* tool) override { std::erase(SettingsClients, tool); }

private:
    // The HART link layer's events go to the HART window like the terminal's do.
    struct HartEvents : IHartEvents {
        explicit HartEvents(FakeToolPort& p) : port(p) {}
        void AddListLine(const std::string& line) override
        {
            if (port.HartWindow)
                port.HartWindow->AddListLine(line);
        }
        void ShowBurst(bool active) override
        {
            if (port.HartWindow)
                port.HartWindow->ShowBurst(active);
        }
        void SendPendingTelegram(const std::vector<uint8_t>& frame) override { port.SendData(frame.data(), frame.size()); }
        FakeToolPort& port;
    };
    HartEvents hartEvents_{*this};
    HartLink hart_{hartEvents_};
    int32_t keptMode_ = 0;
};
