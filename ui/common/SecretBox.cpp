/*
 * Shows a caption over a bordered row with the secret as selectable text and a button that copies
 * it. copy() puts the secret on the clipboard and sets a flag, and the destructor reads that flag
 * to decide whether the clipboard is its concern.
 */
#include "ui/common/SecretBox.h"

#include "kit/KitPainting.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinTheme.h"
#include "ui/common/Layout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// The bordered box around the secret and its button.
class SecretFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The palette is read at each paint, so a repaint picks up the colours of the current
        // theme.
        const auto &pal = VeltrinTheme::palette();
        paintVeltrinBox(p, rect(), 6, pal.card, pal.separator);
    }
};

QFont secretFont()
{
    QFont font = VeltrinText::monospaced(15);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

} // namespace

SecretBox::SecretBox(const QString &label, const QString &secret, const QString &secretId, QWidget *parent)
    : QWidget(parent), m_secret(secret)
{
    auto *column = columnLayout(this, 4);
    column->addWidget(new VeltrinLabel({.text = label, .style = {.role = VeltrinTextRole::caption}}));

    auto *frame = new SecretFrame;
    VeltrinTheme::follow(frame);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 8, 8, 8);
    row->setSpacing(10);
    auto *text = new VeltrinSelectableText({.textValue = secret});
    text->setObjectName(secretId);
    VeltrinTheme::follow(text, [text] { text->setFont(secretFont()); });
    // The stretch of 1 gives the text all the spare width; the button keeps its own.
    row->addWidget(text, 1);
    m_copy = new VeltrinButton;
    m_copy->setObjectName(QStringLiteral("secret-copy"));
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    column->addWidget(frame);

    m_copy->setProps({.label = QStringLiteral("Copy"),
                      .icon = VeltrinGlyph::copy,
                      .onPressed = [this] { copy(); },
                      .kind = VeltrinButtonKind::secondary,
                      .compact = true});
}

SecretBox::~SecretBox()
{
    // The clipboard belongs to the application object, which may already be gone when the box is
    // destroyed at exit.
    if (!m_copied || !QGuiApplication::instance())
        return;
    auto *clipboard = QGuiApplication::clipboard();
    // The test is by text, so after a press of the button the same secret copied again by hand is
    // cleared too.
    if (clipboard->text() == m_secret)
        clipboard->clear();
}

void SecretBox::copy()
{
    QGuiApplication::clipboard()->setText(m_secret);
    m_copied = true;
    // The props are read, changed and set whole, so the icon and the handler stay and the button
    // can be pressed again.
    auto props = m_copy->props();
    props.label = QStringLiteral("Copied");
    m_copy->setProps(std::move(props));
}

} // namespace quorvel::ui
