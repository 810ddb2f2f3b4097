// TCustomComPort: settings, the device, open and close, errors, dialogs and port lists.
#include "serial/ComPort.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "platform/comm/Priority.h"
#include "platform/gui/Handover.h"

namespace {

// The four-character device prefix; GetDeviceName and ShortDeviceName cut it off with substr(4).
const std::string kPrefix = "\\\\.\\";

// Reads a device value back into an enumeration. The scan starts at index 1, so the Default entry
// is never chosen. A later match overwrites an earlier one, and when nothing matches, out is left
// as it was. Example: byte size 8 in DataBitsValues matches index 5, giving db8.
template <class E, size_t N, class V>
bool LastMatch(const V (&table)[N], V value, E& out)
{
    bool found = false;
    for (size_t i = 1; i < N; ++i) {
        if (table[i] == value) {
            out = E(i);
            found = true;
        }
    }
    return found;
}

// One dialog function shared by every port. It stays empty until SetConfigDialogFunc sets it, and
// then the built-in dialog below is used.
TCustomComPort::TConfigDialogFunc& ConfigDialogFunc()
{
    static TCustomComPort::TConfigDialogFunc f;
    return f;
}

// A small settings dialog for platforms without one: baud rate, data bits, parity, stop bits.
bool ShowConfigDialog(const std::string& name, comm::DCB& dcb)
{
    QDialog dlg;
    dlg.setWindowTitle(QString::fromStdString(name));
    auto* form = new QFormLayout(&dlg);
    auto* baud = new QLineEdit(QString::number(dcb.BaudRate), &dlg);
    auto* bits = new QComboBox(&dlg);
    for (int b = 5; b <= 8; ++b)
        bits->addItem(QString::number(b), b);
    bits->setCurrentIndex(bits->findData(int(dcb.ByteSize)));
    auto* parity = new QComboBox(&dlg);
    for (const char* p : {"None", "Odd", "Even", "Mark", "Space"})
        parity->addItem(QString::fromLatin1(p));
    // The combo index is the device parity value itself (0 to 4), as ParityValues maps it; the
    // stop bits index works the same way (0 to 2).
    parity->setCurrentIndex(dcb.Parity);
    auto* stop = new QComboBox(&dlg);
    for (const char* s : {"1", "1.5", "2"})
        stop->addItem(QString::fromLatin1(s));
    stop->setCurrentIndex(dcb.StopBits);
    form->addRow(QStringLiteral("Baud"), baud);
    form->addRow(QStringLiteral("Data bits"), bits);
    form->addRow(QStringLiteral("Parity"), parity);
    form->addRow(QStringLiteral("Stop bits"), stop);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(box);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    bool ok = false;
    uint32_t rate = baud->text().toUInt(&ok);
    // A rate that is not a number, or is zero, leaves the old rate in place.
    if (ok && rate)
        dcb.BaudRate = rate;
    dcb.ByteSize = comm::BYTE(bits->currentData().toInt());
    dcb.Parity = comm::BYTE(parity->currentIndex());
    dcb.StopBits = comm::BYTE(stop->currentIndex());
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Settings objects

void TFlowControl::SetDTR(TDTRControl v)
{
    // Every settings setter acts only on a real change. SetComDCB returns at once while no handle
    // is held, so on a closed port the value is only stored until CreateHandle applies it.
    if (v != dtr_) {
        dtr_ = v;
        port_->SetComDCB();
    }
}

void TFlowControl::SetRTS(TRTSControl v)
{
    if (v != rts_) {
        rts_ = v;
        port_->SetComDCB();
    }
}

void TFlowControl::SetXOnXOff(TXOnXOffControl v)
{
    if (v != xonxoff_) {
        xonxoff_ = v;
        port_->SetComDCB();
    }
}

void TFlowControl::SetXOnLimit(uint16_t v)
{
    if (v != xonLimit_) {
        xonLimit_ = v;
        port_->SetComDCB();
    }
}

void TFlowControl::SetXOffLimit(uint16_t v)
{
    if (v != xoffLimit_) {
        xoffLimit_ = v;
        port_->SetComDCB();
    }
}

// Shared by the five character setters through a reference to the field being changed.
void TCharacters::Set(char& field, char v)
{
    if (v != field) {
        field = v;
        port_->SetComDCB();
    }
}

void TCharacters::SetXOn(char v) { Set(xon_, v); }
void TCharacters::SetXOff(char v) { Set(xoff_, v); }
void TCharacters::SetError(char v) { Set(error_, v); }
void TCharacters::SetEof(char v) { Set(eof_, v); }
void TCharacters::SetEvent(char v) { Set(event_, v); }

void TBufferSizes::SetInput(int32_t v)
{
    if (v != input_) {
        input_ = v;
        // Buffer sizes go to the device through SetupComm, not through the DCB.
        port_->SetComBufferSizes();
    }
}

void TBufferSizes::SetOutput(int32_t v)
{
    if (v != output_) {
        output_ = v;
        port_->SetComBufferSizes();
    }
}

void TTimeouts::Set(int i, int32_t v)
{
    // i is 0 to 4 in the order of the getters: read interval, multiplier and constant, then write
    // multiplier and constant.
    if (v != values_[i]) {
        values_[i] = v;
        port_->SetComTimeouts();
    }
}

// ---------------------------------------------------------------------------------------------
// Construction

TCustomComPort::TCustomComPort(TComponent* AOwner)
    : TComponent(AOwner),
      bufferSizes_(new TBufferSizes(this)),
      characters_(new TCharacters(this)),
      flowControl_(new TFlowControl(this)),
      timeouts_(new TTimeouts(this))
{
}

TCustomComPort::~TCustomComPort()
{
    // The device is closed and its thread ended before the settings objects go, because their
    // setters call back into this port.
    Guarded([this] { Close(); });
    // A thread that was told to stop inside a hand-over ends on its own; wait for it here.
    ReapThreads(true);
    timeouts_.reset();
    bufferSizes_.reset();
    characters_.reset();
    flowControl_.reset();
}

void TCustomComPort::Loaded()
{
    TComponent::Loaded();
    // SetActive did nothing while loading except record the wish, so it is replayed here once
    // loading has ended.
    SetActive(storedActive_);
}

std::string TCustomComPort::About() const { return "TComPort serial port component for Veltrum"; }

// ---------------------------------------------------------------------------------------------
// Active state

comm::HANDLE TCustomComPort::Handle() const
{
    // The lock is needed because the event thread reads the handle while the main thread may swap
    // it out in FreeHandle.
    std::lock_guard<std::mutex> lk(handleMu_);
    return handle_;
}

bool TCustomComPort::GetActive() const { return static_cast<bool>(Handle()); }

void TCustomComPort::SetActive(bool value)
{
    // While loading, only storedActive_ changes; Loaded opens the port later.
    if (value != GetActive() && !Loading()) {
        if (value)
            Open();
        else
            Close();
    }
    storedActive_ = value;
}

void TCustomComPort::CheckActive()
{
    if (!GetActive())
        RaiseError(0, "Can't perform this operation on a closed port");
}

void TCustomComPort::CheckInactive()
{
    if (GetActive())
        RaiseError(0, "Can't perform this operation on an open port");
}

// ---------------------------------------------------------------------------------------------
// Settings

void TCustomComPort::SetBaudRate(TBaudRate v)
{
    if (v != baudRate_) {
        baudRate_ = v;
        SetComDCB();
    }
}

int32_t TCustomComPort::GetCustomBaudRate() const
{
    // For any preset the table value is returned; brDefault gives 0.
    if (baudRate_ == brCustom)
        return customBaudRate_;
    return int32_t(BaudRateValues[baudRate_]);
}

void TCustomComPort::SetCustomBaudRate(int32_t v)
{
    // Only a new number counts. With customBaudRate_ still at 0, SetCustomBaudRate(0) keeps the
    // current preset and does not switch to brCustom.
    if (v != customBaudRate_) {
        customBaudRate_ = v;
        baudRate_ = brCustom;
        SetComDCB();
    }
}

void TCustomComPort::SetDataBits(TDataBits v)
{
    if (v != dataBits_) {
        dataBits_ = v;
        SetComDCB();
    }
}

void TCustomComPort::SetParity(TParity v)
{
    if (v != parity_) {
        parity_ = v;
        SetComDCB();
    }
}

void TCustomComPort::SetStopBits(TStopBits v)
{
    if (v != stopBits_) {
        stopBits_ = v;
        SetComDCB();
    }
}

void TCustomComPort::SetOptions(TOptions v)
{
    if (!(v == options_)) {
        options_ = v;
        SetComDCB();
    }
}

void TCustomComPort::SetDeviceName(const std::string& name)
{
    // A name that already carries the device prefix keeps it once.
    std::string stored = (name.size() == 4 || name.rfind(kPrefix, 0) == 0) ? name : kPrefix + name;
    if (stored != deviceName_) {
        // Renaming an open port throws before anything is stored.
        CheckInactive();
        deviceName_ = stored;
    }
}

std::string TCustomComPort::GetDeviceName() const
{
    // Any stored name that is not four characters long loses its first four characters, which
    // undoes the prefix added by SetDeviceName.
    return deviceName_.size() != 4 ? deviceName_.substr(4) : deviceName_;
}

std::string TCustomComPort::ShortDeviceName() const
{
    std::string n = GetDeviceName();
    // A second prefix still left at the front after GetDeviceName is removed as well.
    return n.rfind(kPrefix, 0) == 0 ? n.substr(4) : n;
}

void TCustomComPort::SetPriorityClass(TPriorityClass v)
{
    if (v != priorityClass_) {
        // The priority class is applied in CreateHandle, so it may change only while the port is
        // closed.
        CheckInactive();
        priorityClass_ = v;
    }
}

void TCustomComPort::SetSynchronizeEvents(bool v)
{
    if (v != synchronizeEvents_) {
        CheckInactive();
        synchronizeEvents_ = v;
    }
}

void TCustomComPort::SetThreadPriority(TThreadPriority v)
{
    // The value is atomic because the event thread reads it. A running thread takes the new
    // priority at once.
    if (v != threadPriority_.load()) {
        threadPriority_.store(v);
        if (thread_)
            thread_->ApplyPriority(v);
    }
}

void TCustomComPort::SetFlowControl(const TFlowControl& v)
{
    // Copying field by field through the setters means only real changes reach the device.
    flowControl_->SetDTR(v.DTR());
    flowControl_->SetRTS(v.RTS());
    flowControl_->SetXOnXOff(v.XOnXOff());
    flowControl_->SetXOnLimit(v.XOnLimit());
    flowControl_->SetXOffLimit(v.XOffLimit());
}

void TCustomComPort::SetCharacters(const TCharacters& v)
{
    characters_->SetXOn(v.XOn());
    characters_->SetXOff(v.XOff());
    characters_->SetError(v.Error());
    characters_->SetEof(v.Eof());
    characters_->SetEvent(v.Event());
}

void TCustomComPort::SetBufferSizes(const TBufferSizes& v)
{
    bufferSizes_->SetInput(v.Input());
    bufferSizes_->SetOutput(v.Output());
}

void TCustomComPort::SetTimeouts(const TTimeouts& v)
{
    timeouts_->SetReadInterval(v.ReadInterval());
    timeouts_->SetReadMultiplier(v.ReadMultiplier());
    timeouts_->SetReadConstant(v.ReadConstant());
    timeouts_->SetWriteMultiplier(v.WriteMultiplier());
    timeouts_->SetWriteConstant(v.WriteConstant());
}

void TCustomComPort::SetComDCB()
{
    comm::HANDLE h = Handle();
    if (!h)
        return;
    comm::DCB dcb;
    // The current device state is read first, so any field left at Default keeps the device's own
    // value when CopyDCB writes over the rest.
    Check(comm::GetCommState(h, &dcb));
    CopyDCB(dcb, true);
    Check(comm::SetCommState(h, &dcb));
}

void TCustomComPort::SetComBufferSizes()
{
    comm::HANDLE h = Handle();
    if (!h)
        return;
    // Buffer sizes are set on an open device only; the int32 values are passed on as DWORD.
    Check(comm::SetupComm(h, comm::DWORD(bufferSizes_->Input()), comm::DWORD(bufferSizes_->Output())));
}

void TCustomComPort::SetComTimeouts()
{
    comm::HANDLE h = Handle();
    if (!h)
        return;
    comm::COMMTIMEOUTS t;
    // The five timeouts are read first and then written over before being set again.
    Check(comm::GetCommTimeouts(h, &t));
    t.ReadIntervalTimeout = comm::DWORD(timeouts_->ReadInterval());
    t.ReadTotalTimeoutMultiplier = comm::DWORD(timeouts_->ReadMultiplier());
    t.ReadTotalTimeoutConstant = comm::DWORD(timeouts_->ReadConstant());
    t.WriteTotalTimeoutMultiplier = comm::DWORD(timeouts_->WriteMultiplier());
    t.WriteTotalTimeoutConstant = comm::DWORD(timeouts_->WriteConstant());
    Check(comm::SetCommTimeouts(h, &t));
}

// With toDcb true, the component's settings are written into dcb. With false, dcb is read back
// into the settings, and every DCB field listed below is taken over.
void TCustomComPort::CopyDCB(comm::DCB& dcb, bool toDcb)
{
    TFlowControl& fc = *flowControl_;
    TCharacters& ch = *characters_;
    if (toDcb) {
        // A Default setting leaves the device's value untouched.
        if (baudRate_ != brDefault)
            dcb.BaudRate = comm::DWORD(GetCustomBaudRate());
        if (dataBits_ != dbDefault)
            dcb.ByteSize = DataBitsValues[dataBits_];
        if (parity_ != paDefault)
            dcb.Parity = ParityValues[parity_];
        if (stopBits_ != sbDefault)
            dcb.StopBits = StopBitsValues[stopBits_];
        dcb.XonChar = ch.XOn();
        dcb.XoffChar = ch.XOff();
        dcb.ErrorChar = ch.Error();
        dcb.EofChar = ch.Eof();
        dcb.EvtChar = ch.Event();
        if (fc.DTR() != dcDefault)
            dcb.Flags = (dcb.Flags & ~0x30u) | DTRControlValues[fc.DTR()];
        if (fc.RTS() != rcDefault)
            dcb.Flags = (dcb.Flags & ~0x3000u) | RTSControlValues[fc.RTS()];
        if (fc.XOnXOff() != xcDefault)
            dcb.Flags = (dcb.Flags & ~0x300u) | XOnXOffValues[fc.XOnXOff()];
        dcb.XonLim = fc.XOnLimit();
        dcb.XoffLim = fc.XOffLimit();
        // All eight options are always written: the flag is set if the option is included and
        // cleared otherwise.
        for (int o = 0; o < 8; ++o) {
            if (options_.Contains(TOption(o)))
                dcb.Flags |= OptionFlags[o];
            else
                dcb.Flags &= ~OptionFlags[o];
        }
        return;
    }
    // A read-back rate is always stored as a custom rate. A device at 9600 becomes brCustom with
    // 9600, not br9600.
    baudRate_ = brCustom;
    customBaudRate_ = int32_t(dcb.BaudRate);
    LastMatch(DataBitsValues, dcb.ByteSize, dataBits_);
    LastMatch(ParityValues, dcb.Parity, parity_);
    LastMatch(StopBitsValues, dcb.StopBits, stopBits_);
    // These setters call SetComDCB on every change, so on an open port each differing character is
    // written to the device at once.
    ch.SetXOn(dcb.XonChar);
    ch.SetXOff(dcb.XoffChar);
    ch.SetError(dcb.ErrorChar);
    ch.SetEof(dcb.EofChar);
    ch.SetEvent(dcb.EvtChar);
    // The three flow modes are written straight into the fields, which calls no SetComDCB. A
    // masked value of 0 maps to the Disable entry.
    LastMatch(DTRControlValues, uint32_t(dcb.Flags & 0x30), fc.dtr_);
    LastMatch(RTSControlValues, uint32_t(dcb.Flags & 0x3000), fc.rts_);
    LastMatch(XOnXOffValues, uint32_t(dcb.Flags & 0x300), fc.xonxoff_);
    fc.SetXOnLimit(dcb.XonLim);
    fc.SetXOffLimit(dcb.XoffLim);
    for (int o = 0; o < 8; ++o) {
        if (dcb.Flags & OptionFlags[o])
            options_.Include(TOption(o));
        else
            options_.Exclude(TOption(o));
    }
}

// ---------------------------------------------------------------------------------------------
// Open and close

void TCustomComPort::Open()
{
    // An open port stays as it is, and BeforeOpen does not run.
    if (GetActive())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    CreateHandle();
    // A failed open throws out of CreateHandle, so AfterOpen does not run.
    if (GetActive() && AfterOpen)
        AfterOpen(this);
}

void TCustomComPort::Close()
{
    // Off the main thread, the close is handed to the main thread and this call returns after it.
    // On the event thread, TComThread::Synchronize marks the thread as waiting, so the close does
    // not wait for it.
    if (!Handover::IsMainThread()) {
        // From the event thread (or any other): the close runs on the main thread.
        if (TComThread* t = TComThread::Current())
            t->Synchronize([this] { Close(); });
        else
            Handover::Synchronize([this] { Close(); });
        return;
    }
    // The close events run only when a handle was held.
    if (GetActive()) {
        if (BeforeClose)
            BeforeClose(this);
        FreeHandle();
        if (!GetActive() && AfterClose)
            AfterClose(this);
    }
}

void TCustomComPort::CreateHandle()
{
    // Drops any leftovers of an earlier open.
    FreeHandle();
    // Clears the last error so that Check sees only errors from this open.
    comm::SetLastError(0);
    try {
        if (priorityClass_ != pcDefault) {
            // The process nice value is saved before the class changes and is restored in
            // FreeHandle.
            savedNice_ = comm::GetProcessNice();
            prioritySaved_ = true;
            comm::SetPriorityClass(PriorityClassValues[priorityClass_]);
        }
        eventOv_ = comm::OVERLAPPED();
        eventEvent_ = std::make_unique<comm::Event>(false, false);
        // The event transfer structure is reset and bound to its newly made event.
        eventOv_.hEvent = eventEvent_.get();
        readEvent_ = std::make_unique<comm::Event>(true, true);
        writeEvent_ = std::make_unique<comm::Event>(true, true);
        comm::HANDLE h = comm::CreateFile(deviceName_);
        Check(static_cast<bool>(h));
        {
            std::lock_guard<std::mutex> lk(handleMu_);
            // The handle is published before the steps below because each of them reads it through
            // Handle().
            handle_ = h;
        }
        // The event mask comes last, so it is applied only after the device is purged and given
        // its buffers, DCB and timeouts.
        PurgeInput();
        PurgeOutput();
        SetComBufferSizes();
        SetComDCB();
        SetComTimeouts();
        SetComEventMask();
    } catch (...) {
        // On any failure, whatever was made is released, including the saved nice value, and the
        // exception goes on to the caller.
        FreeHandle();
        throw;
    }
}

void TCustomComPort::FreeHandle()
{
    // The event thread is ended before the handle it uses is closed.
    DestroyThread();
    comm::HANDLE h;
    {
        std::lock_guard<std::mutex> lk(handleMu_);
        // The handle is taken out under the lock, so other threads see the port closed at once; it
        // is closed outside the lock.
        h.swap(handle_);
    }
    if (h)
        comm::CloseHandle(h);
    writeEvent_.reset();
    readEvent_.reset();
    eventEvent_.reset();
    eventOv_.hEvent = nullptr;
    // The nice value is restored only if CreateHandle saved one, and only once.
    if (prioritySaved_) {
        comm::SetProcessNice(savedNice_);
        prioritySaved_ = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Errors

void TCustomComPort::Check(bool ok)
{
    if (ok)
        return;
    comm::DWORD code = comm::GetLastError();
    // A false result with no error code, or with an I/O still pending on an overlapped call, is
    // not treated as an error.
    if (code == 0 || code == comm::ERROR_IO_PENDING)
        return;
    std::string text = comm::SysErrorMessage(code);
    // The last error is cleared before raising, so a later Check does not report the same code
    // again.
    comm::SetLastError(0);
    RaiseError(int(code), text);
}

void TCustomComPort::RaiseError(int code, const std::string& text)
{
    EComError e(code, text);
    TComAction action = caFail;
    // OnError may switch the action to caAbort; Abort is then called before the throw. Otherwise
    // the EComError is thrown.
    if (OnError)
        OnError(this, e, action);
    if (action == caAbort)
        Abort();
    throw e;
}

// ---------------------------------------------------------------------------------------------
// Dialogs and port lists

void TCustomComPort::SetConfigDialogFunc(TConfigDialogFunc f) { ConfigDialogFunc() = std::move(f); }

bool TCustomComPort::ConfigDialog()
{
    std::string name = ShortDeviceName();
    comm::COMMCONFIG cc;
    comm::DWORD size = sizeof cc;
    // The dialog starts from the device's stored default configuration, with the component's
    // settings laid over it.
    Check(comm::GetDefaultCommConfig(name, &cc, &size));
    CopyDCB(cc.dcb, true);
    auto& f = ConfigDialogFunc();
    // A function set with SetConfigDialogFunc takes the place of the built-in dialog.
    bool ok = f ? f(name, cc.dcb) : ShowConfigDialog(name, cc.dcb);
    if (!ok)
        return false;
    // Only an accepted dialog changes the settings. They are then applied to the device, which
    // does nothing while the port is closed.
    CopyDCB(cc.dcb, false);
    SetComDCB();
    return true;
}

// Edits the device's stored default configuration directly; the component's own settings are
// neither used nor changed.
bool TCustomComPort::DefaultConfigDialog()
{
    std::string name = ShortDeviceName();
    comm::COMMCONFIG cc;
    comm::DWORD size = sizeof cc;
    Check(comm::GetDefaultCommConfig(name, &cc, &size));
    auto& f = ConfigDialogFunc();
    bool ok = f ? f(name, cc.dcb) : ShowConfigDialog(name, cc.dcb);
    if (ok)
        Check(comm::SetDefaultCommConfig(name, &cc, size));
    return ok;
}

void TCustomComPort::EnumDevices(std::vector<std::string>& list) { comm::QueryDevices(list); }

void TCustomComPort::EnumComDevices(std::vector<std::string>& list)
{
    std::vector<std::string> all;
    comm::QueryDevices(all);
    for (const auto& n : all)
        if (n.rfind("COM", 0) == 0 || n.rfind(kPrefix + "COM", 0) == 0)
            list.push_back(n);
}

void TCustomComPort::EnumComDevicesFromRegistry(std::vector<std::string>& list) { EnumComDevices(list); }
