/*
 * Creates every window once into its global pointer and frees them in reverse order. Create
 * records each window together with a function that nulls its global, so DestroyForms pops both
 * vectors in step.
 */
#include "terminal/Forms.h"

#include "net/Formupdate.h"
#include "net/Udpclientu.h"
#include "terminal/About.h"
#include "terminal/Aboutjov.h"
#include "terminal/Comdialog.h"
#include "terminal/Formauto.h"
#include "terminal/Formbetriebsartu.h"
#include "terminal/Formcom.h"
#include "terminal/Formdevice.h"
#include "terminal/Formeditcontrolu.h"
#include "terminal/Formfilesend.h"
#include "terminal/Formk01.h"
#include "terminal/Formscan.h"
#include "terminal/Termu.h"
#include "terminal/Unixkonverteru.h"
#include "tools/Formftl.h"
#include "tools/Formftlpw.h"
#include "tools/Formhart.h"
#include "tools/Formhartinhalt.h"
#include "tools/Formmqme.h"
#include "tools/Formpacket.h"
#include "tools/Formsms.h"
#include "tools/Formstatist.h"

namespace {

// forms and clearers stay the same length, one entry per Create call.
std::vector<QWidget*> forms;
// How to clear each global instance, in creation order.
std::vector<std::function<void()>> clearers;

template <class T>
void Create(T*& instance)
{
    instance = new T;
    forms.push_back(instance);
    // The lambda holds a reference to the global pointer itself, so calling it nulls that global.
    clearers.push_back([&instance] { instance = nullptr; });
}

} // namespace

// The order here is the start-up order; FormComPort, the main window, comes first.
void CreateForms()
{
    Create(FormComPort);
    Create(FormBArt);
    Create(DeviceForm);
    Create(AutoForm);
    Create(FormEditControl);
    Create(SMSform);
    Create(HARTform);
    Create(HARTinhalt);
    Create(FileSendForm);
    Create(PacketForm);
    Create(UNIXkonverter);
    Create(CommDialog);
    Create(JovAboutBox);
    Create(AboutJovBox);
    Create(UpdateForm);
    Create(ComForm);
    Create(SNTPForm);
    Create(FormCRC);
    Create(FTL_Form);
    Create(FormSearch);
    Create(K01Form);
    Create(FTLpwForm);
    Create(RAZe_Form);
}

void DestroyForms()
{
    while (!forms.empty()) {
        QWidget* w = forms.back();
        forms.pop_back();
        // The global is nulled before delete, so the window's destructor already finds it null.
        clearers.back()();
        clearers.pop_back();
        delete w;
    }
}

const std::vector<QWidget*>& Forms() { return forms; }
