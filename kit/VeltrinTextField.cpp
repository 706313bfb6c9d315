/*
 * Text fields made of a frame painted here around a Qt editor that does the actual editing. The
 * text lives in a VeltrinTextController: its changed signal pushes text into the editor, and the
 * editor's textChanged carries edits back, with m_syncing raised during either transfer so that
 * one does not set off the other. setProps may be called again later; it swaps the controller if
 * needed and brings the editor up to date. Keys that arrive at a frame are forwarded to its
 * editor, and an event filter on the editor tells the frame when to redraw its focus ring.
 */
#include "kit/VeltrinTextField.h"

#include "kit/KitEditors.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

namespace quorvel {

namespace {

constexpr int padX = 8;
constexpr int padY = 5;

// The field's box; while its editor has the focus, the kit's focus ring replaces the border.
void paintFieldBox(QWidget *w, const QColor &fill, bool focused)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, w->rect(), 6, fill, focused ? pal.accent : pal.separator, focused ? 2 : 1);
}

// The editor gaining or losing the focus: the field around it repaints its ring.
bool isFocusChange(QEvent *event)
{
    return event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
}

// All three colour groups are set, because Qt picks one by window activity and enabled state, and
// a group left out would keep its former colours. The transparent base lets the box painted by the
// field show through.
void colorEditor(QWidget *editor, const QColor &text)
{
    const auto &pal = VeltrinTheme::palette();
    QPalette qp = editor->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        qp.setColor(group, QPalette::Text, text);
        qp.setColor(group, QPalette::Base, Qt::transparent);
        qp.setColor(group, QPalette::Window, Qt::transparent);
        qp.setColor(group, QPalette::PlaceholderText, pal.textTertiary);
        // Faded, because selected text keeps its normal colour and has to stay readable on it.
        qp.setColor(group, QPalette::Highlight, veltrinFaded(pal.accent, 0.3));
        qp.setColor(group, QPalette::HighlightedText, text);
    }
    editor->setPalette(qp);
    editor->setFont(VeltrinText::body().font);
}

// Hands a key sent to a field itself on to its editor. A key the editor left alone, or
// skipped while disabled, passes through the field on its way up to the parents: that one
// goes on.
void forwardKey(QWidget *editor, QKeyEvent *event)
{
    // Ignoring the event lets Qt offer it to the field's parent. Sending a passed-up key to the
    // editor again would bring it straight back here.
    if (!editor->isEnabled() || keyPassedUpFrom(editor, event)) {
        event->ignore();
        return;
    }
    QCoreApplication::sendEvent(editor, event);
    // The editor's delivery has already taken the key on up to the parents.
    event->accept();
}

int oneLineHeight()
{
    return VeltrinLabel::lineHeight(VeltrinText::body()) + 2 * padY;
}

// Makes `controller` the one in use: the given one, else one the owner keeps.
VeltrinTextController *useController(VeltrinTextController *given, VeltrinTextController *&own,
                                     QObject *owner)
{
    if (given)
        return given;
    // Made on first need and kept in `own`, so a field that is given a controller and later loses
    // it returns to the same one, with the text it had. The owner is its QObject parent and
    // deletes it.
    if (!own)
        own = new VeltrinTextController({}, owner);
    return own;
}

} // namespace

void VeltrinTextController::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Stored before the signal, so a slot that calls text() reads the new value.
    m_text = text;
    emit changed();
}

VeltrinTextField::VeltrinTextField(Props props, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the editor is a stop for Tab: a frame that also took focus would hand it straight
    // back to the editor, and Shift+Tab would never leave the field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::IBeamCursor);
    setProps(std::move(props));
    VeltrinTheme::follow(this, [this] { applyColors(); });
}

void VeltrinTextField::setProps(Props props)
{
    const bool wasMulti = m_multi;
    // m_multi starts out false, so a first one-line field shows no change against wasMulti; the
    // missing editors tell that one has to be built.
    const bool firstTime = !m_line && !m_text;
    m_props = std::move(props);
    // An obscured field always shows one line.
    m_multi = m_props.maxLines > 1 && !m_props.obscure;

    auto *controller = useController(m_props.controller, m_own, this);
    // m_controller is a QPointer: if the controller in use was destroyed it reads as null here,
    // and the next one is connected without a disconnect.
    if (controller != m_controller) {
        if (m_controller)
            disconnect(m_controller, nullptr, this, nullptr);
        m_controller = controller;
        connect(m_controller, &VeltrinTextController::changed, this, &VeltrinTextField::pushToEditor);
    }
    // Replaced only when the kind changes; otherwise the cursor, selection and undo history
    // survive new props, as long as the text stays the same.
    if (firstTime || wasMulti != m_multi)
        rebuildEditor();

    if (m_line) {
        m_line->setPlaceholderText(m_props.placeholder);
        m_line->setEchoMode(m_props.obscure ? QLineEdit::Password : QLineEdit::Normal);
        m_line->setInputMethodHints(m_props.obscure
                                        ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                        : Qt::ImhNone);
    } else {
        m_text->setPlaceholderText(m_props.placeholder);
    }
    editor()->setEnabled(m_props.enabled);
    editor()->setFocusPolicy(m_props.enabled ? Qt::StrongFocus : Qt::NoFocus);
    syncAccessibleLabel();
    if (m_props.width > 0)
        setFixedWidth(m_props.width);
    // A newly built editor is empty and a new controller may hold other text, so the editor is
    // filled here.
    pushToEditor();
    applyColors();
    updateGeometry();
    update();
}

void VeltrinTextField::rebuildEditor()
{
    // Deleting the old editor also drops its connections. The pointers are then cleared, because
    // editor() chooses by which one is set.
    delete m_line;
    delete m_text;
    m_line = nullptr;
    m_text = nullptr;
    if (m_multi) {
        auto *edit = new KitTextEdit(this);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab leaves the field, as in a one-line field, instead of typing a tab character.
        edit->setTabChangesFocus(true);
        connect(edit, &QPlainTextEdit::textChanged, this, [this] { editorChanged(m_text->toPlainText()); });
        // A changed number of lines changes sizeHint, so the layout has to ask again for the field
        // to grow or shrink.
        connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
        m_text = edit;
    } else {
        auto *edit = new KitLineEdit(this);
        // Every change, not only typing: text set by a screen reader, dictation or autofill counts.
        connect(edit, &QLineEdit::textChanged, this, &VeltrinTextField::editorChanged);
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (m_props.onSubmitted)
                m_props.onSubmitted(m_line->text());
        });
        m_line = edit;
    }
    setFocusProxy(editor());
    editor()->installEventFilter(this);
    // No layout manages the editor, so its place is set here and again in resizeEvent.
    editor()->setGeometry(rect().adjusted(padX, padY, -padX, -padY));
    // A child created after its parent is on screen stays hidden until it is shown.
    editor()->show();
}

// After rebuildEditor exactly one of the two pointers is set; before its first run this returns
// null.
QWidget *VeltrinTextField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_text);
}

void VeltrinTextField::setAccessibleLabel(const QString &name, const QString &description)
{
    setAccessibleName(name);
    setAccessibleDescription(description);
    syncAccessibleLabel();
}

void VeltrinTextField::syncAccessibleLabel()
{
    // Screen readers meet the editor, which holds the text: it carries the field's name.
    if (auto *e = editor()) {
        e->setAccessibleName(accessibleName().isEmpty() ? m_props.placeholder : accessibleName());
        e->setAccessibleDescription(accessibleDescription());
    }
}

bool VeltrinTextField::eventFilter(QObject *watched, QEvent *event)
{
    // update only schedules a paint, so paintEvent asks hasFocus once the change is complete.
    if (watched == editor() && isFocusChange(event))
        update();
    return QWidget::eventFilter(watched, event);
}

QString VeltrinTextField::text() const
{
    // The pointer is null if a controller given by the caller was destroyed before the field.
    return m_controller ? m_controller->text() : QString();
}

// Returns at once while editorChanged is writing, since the editor already holds that text.
// Otherwise text is set only if it differs, because setText and setPlainText move the cursor and
// drop the undo history.
void VeltrinTextField::pushToEditor()
{
    if (m_syncing || !m_controller)
        return;
    m_syncing = true;
    const QString value = m_controller->text();
    if (m_line && m_line->text() != value)
        m_line->setText(value);
    if (m_text && m_text->toPlainText() != value)
        m_text->setPlainText(value);
    m_syncing = false;
}

// The flag stops the controller's signal from coming back through pushToEditor. onChanged runs
// after the flag is lowered, so a callback may set the controller's text, to clear it for
// instance, and see that reach the editor.
void VeltrinTextField::editorChanged(const QString &text)
{
    if (m_syncing)
        return;
    m_syncing = true;
    if (m_controller)
        m_controller->setText(text);
    m_syncing = false;
    if (m_props.onChanged)
        m_props.onChanged(text);
}

void VeltrinTextField::applyColors()
{
    const auto &pal = VeltrinTheme::palette();
    if (auto *e = editor())
        colorEditor(e, m_props.enabled ? pal.text : pal.textTertiary);
}

// With minLines 2 and maxLines 3, one line of text gives 2 and five give 3. sizeHint calls this
// just for a multi-line field, where maxLines is above 1, so the clamp bounds are in order.
int VeltrinTextField::linesShown() const
{
    const int low = std::clamp(m_props.minLines.value_or(1), 1, m_props.maxLines);
    if (!m_text)
        return 1;
    // The layout of a plain text document measures its height in lines, not pixels.
    const int lines = int(m_text->document()->documentLayout()->documentSize().height());
    return std::clamp(lines, low, m_props.maxLines);
}

QSize VeltrinTextField::sizeHint() const
{
    const int width = m_props.width > 0 ? m_props.width : 200;
    if (!m_multi)
        return {width, oneLineHeight()};
    // With a line spacing of 16 and two lines the height is 2 * 16 + 2 * 5 + 4 = 46.
    const int line = QFontMetrics(VeltrinText::body().font).lineSpacing();
    // A little slack: the editor wants a few pixels beyond its lines before it stops scrolling.
    return {width, linesShown() * line + 2 * padY + 4};
}

QSize VeltrinTextField::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

void VeltrinTextField::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    paintFieldBox(this, m_props.enabled ? pal.control : pal.card, editor() && editor()->hasFocus());
}

void VeltrinTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and must not
    // move the focus.
    if (m_props.autofocus && m_props.enabled && !event->spontaneous())
        editor()->setFocus(Qt::OtherFocusReason);
}

void VeltrinTextField::resizeEvent(QResizeEvent *)
{
    if (auto *e = editor())
        e->setGeometry(rect().adjusted(padX, padY, -padX, -padY));
}

void VeltrinTextField::keyPressEvent(QKeyEvent *event)
{
    forwardKey(editor(), event);
}

void VeltrinTextField::keyReleaseEvent(QKeyEvent *event)
{
    forwardKey(editor(), event);
}

// A press in the padding around the editor lands here and still starts editing.
void VeltrinTextField::mousePressEvent(QMouseEvent *)
{
    if (m_props.enabled)
        editor()->setFocus(Qt::MouseFocusReason);
}

// --- search field ---

namespace {

constexpr int magnifier = 13;
constexpr int clearSize = 14;

class ClearButton : public QWidget {
public:
    ClearButton(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("search-clear"));
        // Without its own cursor the button would inherit the field's I-beam.
        setCursor(Qt::ArrowCursor);
        setFixedSize(clearSize, clearSize);
        VeltrinTheme::follow(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintVeltrinGlyph(p, rect(), VeltrinGlyph::clear, VeltrinTheme::palette().textTertiary);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts on release, so dragging off the button before letting go cancels it.
        if (rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

VeltrinSearchField::VeltrinSearchField(Props props, QWidget *parent)
    : QWidget(parent), m_edit(new KitLineEdit(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(oneLineHeight());
    setFocusProxy(m_edit);
    setCursor(Qt::IBeamCursor);
    // Has to exist before setProps runs, because that ends in syncClear.
    m_clear = new ClearButton(
        [this] {
            if (m_controller)
                m_controller->clear();
            // The cleared text reaches the editor with m_syncing raised, so the textChanged
            // handler does not report it and the callback is called here.
            if (m_props.onChanged)
                m_props.onChanged(QString());
        },
        this);
    m_edit->installEventFilter(this);
    // Every change, not only typing, reaches the controller; the controller's own changes do not
    // come back as edits.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Comes before the m_syncing check, since text pushed in by the controller also shows or
        // hides the button.
        syncClear();
        if (m_syncing)
            return;
        m_syncing = true;
        if (m_controller)
            m_controller->setText(text);
        m_syncing = false;
        syncClear();
        if (m_props.onChanged)
            m_props.onChanged(text);
    });
    setProps(std::move(props));
    VeltrinTheme::follow(this, [this] { applyColors(); });
}

void VeltrinSearchField::setProps(Props props)
{
    m_props = std::move(props);
    auto *controller = useController(m_props.controller, m_own, this);
    if (controller != m_controller) {
        if (m_controller)
            disconnect(m_controller, nullptr, this, nullptr);
        m_controller = controller;
        connect(m_controller, &VeltrinTextController::changed, this, [this] {
            if (!m_syncing && m_edit->text() != m_controller->text()) {
                m_syncing = true;
                m_edit->setText(m_controller->text());
                m_syncing = false;
            }
            syncClear();
        });
    }
    // After a change of controller the editor still holds the former text. The flag keeps this
    // replacement out of onChanged.
    if (m_edit->text() != m_controller->text()) {
        m_syncing = true;
        m_edit->setText(m_controller->text());
        m_syncing = false;
    }
    m_edit->setPlaceholderText(m_props.placeholder);
    syncAccessibleLabel();
    setFixedWidth(m_props.width);
    syncClear();
}

void VeltrinSearchField::setAccessibleLabel(const QString &name, const QString &description)
{
    setAccessibleName(name);
    setAccessibleDescription(description);
    syncAccessibleLabel();
}

void VeltrinSearchField::syncAccessibleLabel()
{
    m_edit->setAccessibleName(accessibleName().isEmpty() ? m_props.placeholder : accessibleName());
    m_edit->setAccessibleDescription(accessibleDescription());
}

bool VeltrinSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && isFocusChange(event))
        update();
    return QWidget::eventFilter(watched, event);
}

void VeltrinSearchField::syncClear()
{
    m_clear->setVisible(!m_edit->text().isEmpty());
}

void VeltrinSearchField::applyColors()
{
    colorEditor(m_edit, VeltrinTheme::palette().text);
}

void VeltrinSearchField::paintEvent(QPaintEvent *)
{
    paintFieldBox(this, VeltrinTheme::palette().control, m_edit->hasFocus());
    // paintFieldBox has ended its own painter by now; two painters may not be active on one widget
    // at once.
    QPainter p(this);
    paintVeltrinGlyph(p, QRectF(padX, (height() - magnifier) / 2.0, magnifier, magnifier),
                      VeltrinGlyph::magnifier, VeltrinTheme::palette().textTertiary);
}

void VeltrinSearchField::resizeEvent(QResizeEvent *)
{
    // At width 240 the editor runs from 8 + 13 + 6 = 27 to 240 - 8 - 14 - 4 = 214, and the clear
    // button starts at 218.
    const int left = padX + magnifier + 6;
    const int right = width() - padX - clearSize - 4;
    m_edit->setGeometry(left, padY, right - left, height() - 2 * padY);
    m_clear->move(width() - padX - clearSize, (height() - clearSize) / 2);
}

void VeltrinSearchField::keyPressEvent(QKeyEvent *event)
{
    forwardKey(m_edit, event);
}

} // namespace quorvel
