#include "ui/UnitFormAboutBox.h"

#include "ui/TLinkLabel.h"
#include "ui/TkAppInfo.h"
#include "ui/UiImages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// These are indexes into TkAppInfo's key name list: 3 is FileVersion and 5 is LegalCopyright.
constexpr int FileVersionKey = 3;
constexpr int LegalCopyrightKey = 5;

QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text is set before the text itself, so version strings are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

TFormAboutBox::TFormAboutBox(QWidget* parent)
    : TFormAboutBox(parent, ExecutableVersionInfo())
{
}

TFormAboutBox::TFormAboutBox(QWidget* parent, const TVersionInfoBlock* block)
    : QDialog(parent)
{
    // Read first, so that a missing block raises before any widget exists.
    const TkAppInfo info(block);

    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    auto* panel1 = new QFrame(this);
    panel1->setFrameShape(QFrame::StyledPanel);
    panel1->setFrameShadow(QFrame::Sunken);
    auto* panelLayout = new QHBoxLayout(panel1);

    ProgramIcon = new QLabel(panel1);
    // The picture is rendered at exactly the label's fixed 64-pixel size, so it is not scaled
    // again.
    ProgramIcon->setPixmap(ProgramPicture(64));
    ProgramIcon->setFixedSize(64, 64);
    panelLayout->addWidget(ProgramIcon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    ProductName = PlainLabel(QCoreApplication::applicationName(), panel1);
    Version = PlainLabel(info.GetValue(FileVersionKey), panel1);
    // The "© " prefix is added even when the block holds no LegalCopyright value.
    Copyright = PlainLabel(QStringLiteral("© ") + info.GetValue(LegalCopyrightKey), panel1);
    LabelUrl = new TLinkLabel(ProductHomePageUrl(), panel1);
    LabelUrl->setToolTip(QStringLiteral("Quorvaneのホームページを開く"));
    LabelUrl->setStatusTip(QStringLiteral("Quorvaneのホームページを開く"));
    // A build that names no home page has nothing to link to.
    LabelUrl->setVisible(!LabelUrl->text().isEmpty());
    texts->addWidget(ProductName);
    texts->addWidget(Version);
    texts->addWidget(Copyright);
    texts->addWidget(LabelUrl);
    texts->addStretch(1);
    panelLayout->addLayout(texts, 1);
    layout->addWidget(panel1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(LabelUrl, &TLinkLabel::Clicked, this, &TFormAboutBox::LabelUrlClick);
    setMinimumWidth(320);
}

void TFormAboutBox::LabelUrlClick()
{
    // The label's visible text itself is the address that gets opened.
    QDesktopServices::openUrl(QUrl(LabelUrl->text()));
}
