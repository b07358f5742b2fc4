// Unit1: the update window, its settings handlers, the update run and its
// progress display.
#include "Unit1.h"

#include "Descriptor.h"
#include "Downloads.h"
#include "ErrorBox.h"
#include "ProfileFile.h"
#include "TlsTrust.h"
#include "UpdaterIcon.h"
#include "UpdateFormat.h"
#include "Unit1_Internal.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// Returns the same pointer it was given, so each control can be created, named and stored in its
// member in one expression.
template<typename T> T *Named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace

QString TForm1::SettingsFileName()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The extension is what follows the last dot of the file name, if any.
    const QString name = exe.fileName();
    // Only a dot after the first character counts: "updater.bin" gives "updater.ini", "updater"
    // gives "updater.ini", and ".updater" keeps its whole name and gives ".updater.ini".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return exe.absolutePath() + u'/' + base + QStringLiteral(".ini");
}

TForm1::TForm1(const QString &settingsFile, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , FIni(TUpdaterIni::ForProgram(settingsFile))
{
    // Runs before CreateControls creates the FTP and HTTP clients, so the environment's
    // certificate authorities are already in Qt's default TLS configuration when the clients are
    // created.
    AddEnvironmentCertificates();
    setObjectName(QStringLiteral("Form1"));
    CreateControls();
    // An error from FormCreate, such as a failed settings write, is shown in a box instead of
    // leaving the constructor, so the window still comes up.
    try {
        FormCreate();
    } catch (...) {
        ShowError(std::current_exception());
    }
}

TForm1::~TForm1() = default;

void TForm1::CreateControls()
{
    setWindowTitle(kCaptionUpdate);
    setWindowIcon(UpdaterIcon());
    setFixedSize(378, 293);

    // Both transfer clients and the timer have the form as their parent and are destroyed with it.
    ftp = Named(new FTP_CHECK(this), "ftp");
    http = Named(new THttpClient(this), "http");
    Timer = Named(new QTimer(this), "Timer");
    Timer->setInterval(500);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    PageControl1->setGeometry(4, 4, 370, 285);
    TabSheet1 = Named(new QWidget, "TabSheet1");
    TabSheet2 = Named(new QWidget, "TabSheet2");
    PageControl1->addTab(TabSheet1, QStringLiteral("Update"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Options"));

    // Page "Update", top to bottom.
    LbCheck = Named(new QLabel(QStringLiteral("Checking for updates..."), TabSheet1), "LbCheck");
    LbCheck->setGeometry(8, 4, 340, 16);
    memo1 = Named(new QPlainTextEdit(TabSheet1), "memo1");
    memo1->setGeometry(8, 22, 346, 112);
    memo1->setReadOnly(true);
    memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label6 = Named(new QLabel(QStringLiteral("Downloading files..."), TabSheet1), "Label6");
    Label6->setGeometry(8, 140, 200, 16);
    ProgressBar1 = Named(new QProgressBar(TabSheet1), "ProgressBar1");
    ProgressBar1->setGeometry(8, 158, 346, 16);
    Label2 = Named(new QLabel(QStringLiteral("Total"), TabSheet1), "Label2");
    Label2->setGeometry(8, 180, 100, 16);
    TimeStat = Named(new QLabel(TabSheet1), "TimeStat");
    TimeStat->setGeometry(114, 180, 240, 16);
    TimeStat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressBar2 = Named(new QProgressBar(TabSheet1), "ProgressBar2");
    ProgressBar2->setGeometry(8, 198, 346, 16);
    for (QProgressBar *bar : {ProgressBar1, ProgressBar2}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    Button1 = Named(new QPushButton(kCaptionUpdate, TabSheet1), "Button1");
    Button1->setGeometry(274, 222, 80, 26);

    // Page "Options".
    GroupBox1 = Named(new QGroupBox(TabSheet2), "GroupBox1");
    GroupBox1->setGeometry(8, 8, 346, 150);
    Label5 = Named(new QLabel(QStringLiteral("Protocol"), GroupBox1), "Label5");
    Label5->setGeometry(12, 22, 70, 22);
    ComboBox1 = Named(new QComboBox(GroupBox1), "ComboBox1");
    ComboBox1->setGeometry(88, 22, 110, 22);
    ComboBox1->addItems({kFtp, kHttp});
    // No protocol is shown until FormCreate selects the one the settings name; index 0 is FTP and
    // 1 is HTTP, in the order of addItems.
    ComboBox1->setCurrentIndex(-1);
    CheckBox1 = Named(new QCheckBox(QStringLiteral("Use Proxy"), GroupBox1), "CheckBox1");
    CheckBox1->setGeometry(12, 54, 200, 22);
    Label1 = Named(new QLabel(QStringLiteral("Host"), GroupBox1), "Label1");
    Label1->setGeometry(12, 86, 70, 22);
    Edit1 = Named(new QLineEdit(GroupBox1), "Edit1");
    Edit1->setGeometry(88, 86, 240, 22);
    Label4 = Named(new QLabel(QStringLiteral("Port"), GroupBox1), "Label4");
    Label4->setGeometry(12, 116, 70, 22);
    Edit4 = Named(new QLineEdit(GroupBox1), "Edit4");
    Edit4->setGeometry(88, 116, 80, 22);
    // The proxy host and port controls start disabled; CheckBox1Click enables them when the box is
    // checked.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(Label4), static_cast<QWidget *>(Edit4)})
        w->setEnabled(false);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Timer, &QTimer::timeout, this, &TForm1::TimerTimer);
    // Each settings handler runs inside RunHandler, so an exception from a settings write never
    // leaves a signal emission; it is either parked for the surrounding ChangeControl or shown at
    // once.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { RunHandler([this] { CheckBox1Click(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { RunHandler([this] { Edit1Change(); }); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { RunHandler([this] { Edit4Change(); }); });
    // activated: the user's choice only, as a program's own selection runs no
    // change handling.
    connect(ComboBox1, &QComboBox::activated, this, [this] { RunHandler([this] { ComboBox1Change(); }); });

    connect(ftp, &FTP_CHECK::OnWorkBegin, this, &TForm1::ftpWorkBegin);
    connect(ftp, &FTP_CHECK::OnWork, this, &TForm1::ftpWork);
    connect(ftp, &FTP_CHECK::OnWorkEnd, this, &TForm1::ftpWorkEnd);
    connect(http, &THttpClient::OnWorkBegin, this, &TForm1::httpWorkBegin);
    connect(http, &THttpClient::OnWork, this, &TForm1::httpWork);
    connect(http, &THttpClient::OnWorkEnd, this, &TForm1::httpWorkEnd);
}

// ---------------------------------------------------------------------------
// Error handling around control changes

template<typename Change> void TForm1::ChangeControl(Change &&change)
{
    // While the depth is above zero, RunHandler parks the exceptions of the handlers that this
    // programmatic change triggers; after the change they are rethrown here, so the caller sees
    // them as its own error.
    ++FChangeDepth;
    change();
    --FChangeDepth;
    if (FParkedError)
        std::rethrow_exception(std::exchange(FParkedError, nullptr));
}

template<typename Handler> void TForm1::RunHandler(Handler &&handler)
{
    try {
        handler();
    } catch (...) {
        if (FChangeDepth > 0) {
            // Only the first parked exception is kept; later ones from the same change are
            // dropped.
            if (!FParkedError)
                FParkedError = std::current_exception();
        } else {
            ShowError(std::current_exception());
        }
    }
}

void TForm1::ShowError(const std::exception_ptr &error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const EProfileWriteError &e) {
        message = e.Message();
    } catch (const ETransferError &e) {
        message = e.Message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    ShowErrorBox(this, message);
}

// ---------------------------------------------------------------------------
// Settings

void TForm1::ReadSettings()
{
    const TUpdaterIni &ini = FIni;
    // Missing keys give an empty text or 0, so an unset Protocol leaves HasCurrentProtocol false.
    FCurrentVersion = ini.ReadString(kSettings, QStringLiteral("CurrentVersion"), QString());
    FInstallDir = ini.ReadString(kSettings, QStringLiteral("InstallDir"), QString());
    FProtocol = ini.ReadString(kSettings, QStringLiteral("Protocol"), QString());
    FLocalUpdateID = ini.ReadInteger(kSettings, QStringLiteral("UpdateID"), 0);
    FPublicKey = ini.ReadString(kSettings, QStringLiteral("PublicKey"), QString());
}

TConnectionSettings TForm1::ReadConnection(const QString &section) const
{
    const TUpdaterIni &ini = FIni;
    TConnectionSettings c;
    c.Host = ini.ReadString(section, QStringLiteral("Host"), QString());
    c.Port = ini.ReadInteger(section, QStringLiteral("Port"), 0);
    c.UseProxy = ini.ReadBool(section, QStringLiteral("UseProxy"), false);
    c.LocalFile = ini.ReadString(section, QStringLiteral("LocalFile"), QString());
    c.RemoteFile = ini.ReadString(section, QStringLiteral("RemoteFile"), QString());
    c.ProxyHost = ini.ReadString(section, QStringLiteral("ProxyHost"), QString());
    c.ProxyPort = ini.ReadInteger(section, QStringLiteral("ProxyPort"), 0);
    // Only the HTTP section has the Https key; the FTP settings keep the struct's default.
    if (section == kHttp)
        c.Https = ini.ReadBool(section, QStringLiteral("Https"), false);
    return c;
}

bool TForm1::HasCurrentProtocol() const
{
    // Any other value, including an empty one, means no protocol is chosen, and the proxy handlers
    // then write nothing.
    return FProtocol == kFtp || FProtocol == kHttp;
}

void TForm1::ApplySettings()
{
    ReadSettings();
    setWindowTitle(kCaptionUpdate);

    FFtpSettings = ReadConnection(kFtp);
    ftp->Host = FFtpSettings.Host;
    ftp->Port = FFtpSettings.Port;
    ftp->ProxySettings.Host = FFtpSettings.ProxyHost;
    ftp->ProxySettings.Port = FFtpSettings.ProxyPort;
    // The UseProxy flag picks the user-site proxy mode for FTP; otherwise the client gets no
    // proxy, even when a proxy host is stored.
    ftp->ProxySettings.ProxyType = FFtpSettings.UseProxy ? fpcmUserSite : fpcmNone;
    ftp->LocalFile = FFtpSettings.LocalFile;
    ftp->RemoteFile = FFtpSettings.RemoteFile;

    FHttpSettings = ReadConnection(kHttp);
    http->Host = FHttpSettings.Host;
    http->Port = FHttpSettings.Port;
    http->Https = FHttpSettings.Https;
    // With UseProxy off, the proxy parameters are emptied, so the HTTP client connects straight to
    // the host.
    http->ProxyParams = FHttpSettings.UseProxy
                            ? THttpProxyParams{FHttpSettings.ProxyHost, FHttpSettings.ProxyPort}
                            : THttpProxyParams{};

    // A change of state runs CheckBox1Click, which applies the settings once
    // more; that nested call finds the box in its state already and stops.
    if (FProtocol == kHttp) {
        const bool on = FHttpSettings.UseProxy;
        ChangeControl([&] { CheckBox1->setChecked(on); });
    } else if (FProtocol == kFtp) {
        const bool on = FFtpSettings.UseProxy;
        ChangeControl([&] { CheckBox1->setChecked(on); });
    }
}

void TForm1::FormCreate()
{
    ApplySettings();
    FHttpPercent = 0;
    if (!HasCurrentProtocol())
        return;
    // Only the section of the current protocol fills the proxy edits.
    const TConnectionSettings &c = FProtocol == kFtp ? FFtpSettings : FHttpSettings;
    // Both values are taken before either edit is filled: filling Edit1 writes
    // both keys, with Edit4 still empty, and filling Edit4 then mends the port.
    const QString host = c.ProxyHost;
    const int port = c.ProxyPort;
    // A programmatic selection does not emit activated, so this does not run ComboBox1Change.
    ComboBox1->setCurrentIndex(FProtocol == kFtp ? 0 : 1);
    ChangeControl([&] { Edit1->setText(host); });
    // With no ProxyPort key, the edit shows "0".
    ChangeControl([&] { Edit4->setText(QString::number(port)); });
}

void TForm1::CheckBox1Click()
{
    // The box's new state enables the proxy controls, is stored under the current protocol's
    // section, and is then applied to both clients through ApplySettings.
    const bool on = CheckBox1->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit4),
                       static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label4)})
        w->setEnabled(on);
    if (HasCurrentProtocol())
        FIni.WriteBool(FProtocol, QStringLiteral("UseProxy"), on);
    // ApplySettings sets the box to the state just written; toggled is emitted only on a real
    // change, so the nested call ends there.
    ApplySettings();
}

void TForm1::WriteProxyEdits()
{
    if (!HasCurrentProtocol())
        return;
    // Both keys are written on every change of either edit, with the port stored as the edit's
    // text.
    FIni.WriteString(FProtocol, QStringLiteral("ProxyHost"), Edit1->text());
    FIni.WriteString(FProtocol, QStringLiteral("ProxyPort"), Edit4->text());
}

void TForm1::Edit1Change()
{
    WriteProxyEdits();
}

void TForm1::Edit4Change()
{
    WriteProxyEdits();
}

void TForm1::ComboBox1Change()
{
    const QString selected = ComboBox1->currentText();
    // The new protocol is stored and made current before the edits are filled, so the edit
    // handlers write into the new protocol's section.
    FIni.WriteString(kSettings, QStringLiteral("Protocol"), selected);
    FProtocol = selected;

    // Read both first: filling Edit1 writes the old Edit4 text as the port.
    const TUpdaterIni &ini = FIni;
    const QString host = ini.ReadString(FProtocol, QStringLiteral("ProxyHost"), QString());
    const int port = ini.ReadInteger(FProtocol, QStringLiteral("ProxyPort"), 0);
    ChangeControl([&] { Edit1->setText(host); });
    ChangeControl([&] { Edit4->setText(QString::number(port)); });

    const bool on = FIni.ReadBool(FProtocol, QStringLiteral("UseProxy"), false);
    // When the new section's UseProxy differs from the box, the toggle runs CheckBox1Click, which
    // stores the value again and applies the settings.
    ChangeControl([&] { CheckBox1->setChecked(on); });
}

// ---------------------------------------------------------------------------
// Log

QStringList TForm1::LogLines() const
{
    // Splitting an empty text would give one empty line, so the counter tells an empty log apart
    // from a log that holds one empty line.
    if (FLogLineCount == 0)
        return {};
    return memo1->toPlainText().split(u'\n');
}

void TForm1::AddLog(const QString &line)
{
    // appendPlainText starts no new line while the text is still empty, so
    // leading empty lines would vanish: each line after the first opens its
    // own block here.
    QScrollBar *scroll = memo1->verticalScrollBar();
    // Measured before the insert, because the new line raises the scroll bar's maximum.
    const bool atEnd = scroll->value() == scroll->maximum();
    QTextCursor cursor(memo1->document());
    cursor.movePosition(QTextCursor::End);
    if (FLogLineCount > 0)
        cursor.insertBlock();
    cursor.insertText(line);
    ++FLogLineCount;
    // Follow the new line unless the user has scrolled back to read.
    if (atEnd)
        scroll->setValue(scroll->maximum());
}

void TForm1::ClearLog()
{
    memo1->clear();
    FLogLineCount = 0;
}

// ---------------------------------------------------------------------------
// Closing

QString TForm1::DescriptorFolder() const
{
    // With a user settings layer, the descriptor copy lives in the user's state folder; otherwise
    // it lives in the working folder.
    return FIni.UserLayer() ? TUpdaterIni::UserStateFolder() : QDir::currentPath();
}

void TForm1::FormClose()
{
    // With no descriptor fetched, the name is empty and nothing is removed; the isFile check keeps
    // the folder itself, or a missing file, from being passed to remove.
    const QString copy = DescriptorFolder() + u'/' + FDescriptorFile;
    if (!FDescriptorFile.isEmpty() && QFileInfo(copy).isFile())
        QFile::remove(copy); // a failure here is not worth a message
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The descriptor copy is removed on every close request, including one that is refused because
    // a run is in progress.
    FormClose();
    if (FRunning) {
        // The run goes on with the window shown; the program ends when the
        // run's click handling has returned.
        FQuitAfterRun = true;
        event->ignore();
        return;
    }
    event->accept();
}
