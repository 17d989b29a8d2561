/*
 * Edits a text pattern as tokens in a field, with case and spacing pop-ups whose choices become
 * modifier flags, and shows a sample of the result under the field. TQTagLibTextComposeViewToken
 * reads and writes the pattern, with or without the pop-ups' flags. A change to the tokens, the
 * pop-ups, the sample object or the message dictionary recomputes the sample. Just before its list
 * opens, each pop-up refreshes its items' tooltips with a sample per choice. Non-empty strings
 * from the message dictionary replace built-in texts and accessibility help.
 */
#include "app/pattern-editor/TQTagLibTextComposeView.h"

#include "app/pattern-editor/TQTagLibTextComposeViewToken.h"
#include "app/pattern-editor/TQTagLibTextComposeViewTokenField.h"
#include "platform/tqkit-ui/TQKitAccessibility.h"
#include "platform/tqkit/TQKitPatternModifiers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Pop-up items in order; an empty title is a separator. The index of an item is what the mod
// flags tables below count.
constexpr std::array<const char*, 5> kSpacingTitles = {"As Typed", "", "Underscores for Spaces",
                                                       "Spaces for Underscores", "No Spaces"};
// Indexes 0 and 1 carry no flag: "As Typed" and its separator both add nothing, so modFlags reads
// 0 for either.
constexpr std::array<uint32_t, 5> kSpacingFlags = {0, 0, kTQKitModUnderscores, kTQKitModSpaces, kTQKitModNoSpaces};
constexpr std::array<const char*, 8> kCaseTitles = {"As Typed", "", "lower case", "UPPER CASE", "Title Case",
                                                    "", "Sentence case", "Capitalize Each Word"};
// Each entry matches the title at the same index in kCaseTitles, with 0 for "As Typed" and for the
// separators at 1 and 5.
constexpr std::array<uint32_t, 8> kCaseFlags = {0, 0, kTQKitModLowerCase, kTQKitModUpperCase, kTQKitModTitleCase,
                                                0, kTQKitModSentenceCase, kTQKitModCapitalizeWords};

// A pop-up that tells its owner when its list is about to open.
class ModifierPopUp final : public QComboBox {
public:
    template <size_t N>
    ModifierPopUp(QWidget* parent, const std::array<const char*, N>& titles) : QComboBox(parent)
    {
        for (const char* title : titles) {
            // A separator still takes an index in the combo box, so item indexes stay aligned with
            // the flag tables.
            if (*title)
                addItem(QString::fromUtf8(title));
            else
                insertSeparator(count());
        }
        // A box that squeezes its accessory would cut "Underscores for Spaces": never narrower
        // than the longest title.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Set by the owning view and called before the list shows, so the tooltips reflect the current
    // pattern.
    std::function<void()> willOpen;

    void showPopup() override
    {
        if (willOpen)
            willOpen();
        QComboBox::showPopup();
    }
};

template <size_t N>
uint32_t flagAt(const std::array<uint32_t, N>& flags, int index)
{
    // Out-of-range indexes, such as -1 from a box with no current item or 8 in the eight-entry
    // case table, map to 0.
    return index >= 0 && index < static_cast<int>(N) ? flags[index] : 0;
}

QLabel* makeLabel(const QString& text, QWidget* parent, int tag)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("tag", tag);
    return label;
}

} // namespace

TQTagLibTextComposeView::TQTagLibTextComposeView(QWidget* parent)
    : QWidget(parent),
      tokenField_(new TQTagLibTextComposeViewTokenField(this)),
      sampleField_(makeLabel({}, this, kSampleFieldTag)),
      caseLabel_(makeLabel(u"Case:"_s, this, kCaseLabelTag)),
      casePopupButton_(new ModifierPopUp(this, kCaseTitles)),
      spacingLabel_(makeLabel(u"Spacing:"_s, this, kSpacingLabelTag)),
      spacingPopupButton_(new ModifierPopUp(this, kSpacingTitles))
{
    setObjectName(u"TQTagLibTextComposeView"_s);
    tokenField_->setProperty("tag", kTokenFieldTag);
    casePopupButton_->setProperty("tag", kCasePopupTag);
    spacingPopupButton_->setProperty("tag", kSpacingPopupTag);
    sampleField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A minimum width of 1 lets the layout shrink the label below the width of a long sample
    // instead of widening the view.
    sampleField_->setMinimumWidth(1);
    caseLabel_->setBuddy(casePopupButton_);
    spacingLabel_->setBuddy(spacingPopupButton_);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 4, 0, 10);
    layout->setVerticalSpacing(8);
    // Rows 0 and 1 span all five columns; in row 2 the stretching column 2, at least 16 px wide,
    // pushes the case pair left and the spacing pair right.
    layout->addWidget(tokenField_, 0, 0, 1, 5);
    layout->addWidget(sampleField_, 1, 0, 1, 5);
    layout->addWidget(caseLabel_, 2, 0);
    layout->addWidget(casePopupButton_, 2, 1);
    layout->setColumnMinimumWidth(2, 16);
    layout->setColumnStretch(2, 1);
    layout->addWidget(spacingLabel_, 2, 3);
    layout->addWidget(spacingPopupButton_, 2, 4);
    // The floor goes on the field: set on the view it would hide how wide the pop-ups need to be.
    tokenField_->setMinimumWidth(440);

    // Token edits, activation and pop-up changes all end in updateSampleField, so the sample
    // follows every control.
    connect(tokenField_, &TQTagLibTextComposeViewTokenField::activated, this, &TQTagLibTextComposeView::updateSampleField);
    connect(tokenField_, &TQTagLibTextComposeViewTokenField::patternDidChange, this,
            &TQTagLibTextComposeView::updateSampleField);
    for (QComboBox* popup : {casePopupButton_, spacingPopupButton_})
        connect(popup, &QComboBox::currentIndexChanged, this, &TQTagLibTextComposeView::updateSampleField);
    // The cast holds because both pop-ups are built as ModifierPopUp above; each passes its own
    // flag lookup, so its tooltips use the matching table.
    static_cast<ModifierPopUp*>(casePopupButton_)->willOpen = [this] { popupWillOpen(casePopupButton_, &modFlagsCase); };
    static_cast<ModifierPopUp*>(spacingPopupButton_)->willOpen = [this] {
        popupWillOpen(spacingPopupButton_, &modFlagsSpacing);
    };
    // Fills the sample at once; with no tokens yet it shows the empty-pattern message.
    updateSampleField();

    TQKitSetAccessibilityLabel(casePopupButton_, caseLabel_->text());
    TQKitSetAccessibilityHelp(casePopupButton_, u"Set up the case"_s);
    TQKitSetAccessibilityLabel(spacingPopupButton_, spacingLabel_->text());
    TQKitSetAccessibilityHelp(spacingPopupButton_, u"Set up the spacing"_s);
    TQKitSetAccessibilityLabel(sampleField_, u"Example"_s);
    TQKitSetAccessibilityHelp(sampleField_, u"Example"_s);
    // The labels take the pop-ups' tooltips as help; setMsgDict may later replace both with
    // dictionary text.
    TQKitSetAccessibilityHelp(caseLabel_, casePopupButton_->toolTip());
    TQKitSetAccessibilityHelp(spacingLabel_, spacingPopupButton_->toolTip());
}

TQTagLibTextComposeView::~TQTagLibTextComposeView() = default;

void TQTagLibTextComposeView::setSampleObject(std::weak_ptr<const TQKitTagValues> sampleObject)
{
    // Held weakly: the view doesn't keep the sample alive, and once it has expired
    // updateSampleField passes a null sample.
    sampleObject_ = std::move(sampleObject);
    updateSampleField();
}

QString TQTagLibTextComposeView::textPattern() const
{
    // Combines the field's tokens with the pop-ups' current flags; textPatternNoModFlags gives the
    // same tokens with 0.
    return TQTagLibTextComposeViewToken::tokenArrayPattern(tokenField_->objectValue(), patternFlags_, modFlags());
}

QString TQTagLibTextComposeView::textPatternNoModFlags() const
{
    return TQTagLibTextComposeViewToken::tokenArrayPattern(tokenField_->objectValue(), patternFlags_, 0);
}

void TQTagLibTextComposeView::setTextPattern(const QString& pattern) { setPattern(pattern, true); }

void TQTagLibTextComposeView::setTextPatternNoModFlags(const QString& pattern) { setPattern(pattern, false); }

void TQTagLibTextComposeView::setPattern(const QString& pattern, bool takeModFlags)
{
    uint32_t written = 0;
    // tokenArrayWithString reports in `written` the modifier flags found in the pattern; only
    // setTextPattern moves them onto the pop-ups, so setTextPatternNoModFlags keeps the current
    // choices.
    tokenField_->setObjectValue(TQTagLibTextComposeViewToken::tokenArrayWithString(pattern, patternFlags_, &written));
    if (takeModFlags)
        setModFlags(written);
    updateSampleField();
}

uint32_t TQTagLibTextComposeView::modFlags() const
{
    // ORs the flag of each pop-up's current item, e.g. spacing item 2 and case item 3 give
    // kTQKitModUnderscores | kTQKitModUpperCase.
    return modFlagsSpacing(spacingPopupButton_->currentIndex()) | modFlagsCase(casePopupButton_->currentIndex());
}

void TQTagLibTextComposeView::setModFlags(uint32_t modFlags)
{
    // Picks the first item whose flag is set, skipping "As Typed" and the separator; e.g.
    // kTQKitModSpaces selects 3. When nothing matches, the pop-up keeps its current item.
    for (const int index : {2, 3, 4}) {
        if (modFlags & kSpacingFlags[index]) {
            spacingPopupButton_->setCurrentIndex(index);
            break;
        }
    }
    // Same for case, skipping the separator at 5; when several case bits are set the earliest here
    // wins, e.g. lower case over Title Case.
    for (const int index : {2, 3, 4, 6, 7}) {
        if (modFlags & kCaseFlags[index]) {
            casePopupButton_->setCurrentIndex(index);
            break;
        }
    }
}

uint32_t TQTagLibTextComposeView::modFlagsSpacing(int index) { return flagAt(kSpacingFlags, index); }

uint32_t TQTagLibTextComposeView::modFlagsCase(int index) { return flagAt(kCaseFlags, index); }

QString TQTagLibTextComposeView::text(const char* key, const QString& fallback) const
{
    const QVariant value = msgDict_.value(QString::fromLatin1(key));
    // Only a non-empty string counts; a missing key, another type or an empty value gives the
    // fallback.
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty() ? value.toString() : fallback;
}

void TQTagLibTextComposeView::setMsgDict(const QVariantMap& msgDict)
{
    msgDict_ = msgDict;
    // Applies a dictionary string as accessibility help on each listed widget; a missing or empty
    // entry leaves the earlier help in place.
    const auto help = [this](const char* key, std::initializer_list<QWidget*> widgets) {
        const QString value = text(key, {});
        if (value.isEmpty())
            return;
        for (QWidget* widget : widgets)
            TQKitSetAccessibilityHelp(widget, value);
    };
    help("TQCVViewToolTip", {this});
    help("TQCVTokenFieldToolTip", {tokenField_});
    help("TQCVSampleFieldToolTip", {sampleField_});
    help("TQCVCaseToolTip", {casePopupButton_, caseLabel_});
    help("TQCVSpacingToolTip", {spacingPopupButton_, spacingLabel_});
    // Unlike the help texts, any valid value is taken here through toString, even an empty one.
    if (const QVariant title = msgDict_.value(u"TQCVTokenFieldAccTitle"_s); title.isValid())
        TQKitSetAccessibilityLabel(tokenField_, title.toString());
    // Refreshes the sample so that a new empty-pattern message shows at once.
    updateSampleField();
}

void TQTagLibTextComposeView::updateSampleField()
{
    const TQTokenObjectArray tokens = tokenField_->objectValue();
    // No tokens: the dictionary's empty-pattern message or the built-in one is shown, and
    // textSample isn't called.
    if (tokens.isEmpty()) {
        sampleField_->setText(text("TQCVPatternEmptyMsg", u"Pattern is empty."_s));
        return;
    }
    // The lock keeps the sample alive while textSample runs; an expired one becomes null.
    const std::shared_ptr<const TQKitTagValues> sample = sampleObject_.lock();
    sampleField_->setText(TQTagLibTextComposeViewToken::textSample(tokens, patternFlags_, modFlags(), sample.get()));
}

void TQTagLibTextComposeView::popupWillOpen(QComboBox* popup, uint32_t (*modFlagsOf)(int))
{
    const QString label = text("TQCVMenuToolTipExample", u"Example"_s);
    const TQTokenObjectArray tokens = tokenField_->objectValue();
    for (int index = 0; index < popup->count(); ++index) {
        const uint32_t flags = modFlagsOf(index);
        // Index 0 ("As Typed") is sampled with flags 0; other zero-flag indexes are separators and
        // are skipped.
        if (index != 0 && flags == 0)
            continue;
        // Unlike updateSampleField, this call passes no sample object.
        const QString sample = TQTagLibTextComposeViewToken::textSample(tokens, patternFlags_, flags);
        // An item whose sample is empty keeps whatever tooltip an earlier opening gave it.
        if (sample.isEmpty())
            continue;
        // Tooltip and accessible description get the same text: the label, a blank line, then the
        // sample.
        const QString help = u"%1:\n\n%2"_s.arg(label, sample);
        popup->setItemData(index, help, Qt::ToolTipRole);
        popup->setItemData(index, help, Qt::AccessibleDescriptionRole);
    }
}

void TQTagLibTextComposeView::showEvent(QShowEvent* event)
{
    // The single-shot timer runs startEditing 10 ms after the show event is handled; it is tied to
    // tokenField_, so it is dropped if the field is destroyed first.
    QWidget::showEvent(event);
    // The field takes the keyboard as soon as the box that shows the view opens.
    QTimer::singleShot(10, tokenField_, &TQTagLibTextComposeViewTokenField::startEditing);
}
