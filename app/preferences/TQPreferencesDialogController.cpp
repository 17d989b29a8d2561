/*
 * Runs the settings window: a toolbar with one checkable button per page, where null entries
 * become flexible spaces, an optional help button at the far end, and the selected page's view as
 * the central widget. Selecting a page first asks the current page to commit its edits, and a
 * refusal keeps that page selected; otherwise the views are swapped, the window is sized for the
 * new page and the choice is remembered. Window position and per-page sizes are collected as text
 * while the user moves or resizes the window, and written after a short pause, on close and on
 * destruction. An event filter on the window and on the shown view drives these saves and opens
 * the context menu built with the delegate, and Ctrl+Tab steps through the pages.
 */
#include "app/preferences/TQPreferencesDialogController.h"

#include "app/controls/TQAppInfoMenu.h"
#include "app/preferences/TQPreferencesDialogDelegate.h"
#include "app/preferences/TQPreferencesDialogWindow.h"
#include "app/preferences/TQPreferencesViewController.h"
#include "platform/system/UserDefaults.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "platform/tqkit-ui/TQKitAssociatedObject.h"
#include "platform/tqkit-ui/TQKitHelpCommands.h"
#include "platform/tqkit-ui/TQKitIntroToolTip.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit-ui/TQKitMnemonics.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQKitSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// kSection and the two keys after it go to the TQKitSetting calls; the selection and frame keys go
// to user defaults; kControllerKey links the window back to this controller.
constexpr char kSection[] = "TQPreferences";
constexpr char kStayInFrontKey[] = "StayInFront";
constexpr char kLastVisibilityStatusKey[] = "LastVisibilityStatus";
constexpr char kSelectedIdentifierKey[] = "TQPreferences Selected Identifier View";
constexpr char kFrameTopLeftKey[] = "TQPreferences Frame Top Left";
constexpr char kControllerKey[] = "TQPreferencesDialogController";
// Moves and resizes that follow each other within 300 ms are written once, after the last one.
constexpr auto kFrameRestDelay = std::chrono::milliseconds(300);
const QString kFrameStoreTag = u"storeUnsavedFrames"_s;
constexpr int kHelpImageSide = 36;
constexpr int kToolbarImageSide = 32;
// If the longest page label has at least kLongLabel characters, every label is padded to that
// length; otherwise every label is padded to kShortestToolbarLabel. Example: a longest label of 7
// pads all to 9, and a longest label of 12 pads all to 12.
constexpr int kShortestToolbarLabel = 9;
constexpr int kLongLabel = 10;

// Window state is a convenience: when it can't be stored, the dialog opens with its defaults.
void rememberIn(sonvale::UserDefaults& defaults, const std::string& value, const std::string& key)
{
    (void)defaults.setObjectForKey(value, key);
}

// A toolbar button puts its label right under the image it draws, and a style's icon may come
// smaller than the toolbar's size: each image is centred in a square of that size, so that every
// label sits on one line.
QIcon toolbarImage(const QIcon& image)
{
    // A null icon is returned unchanged, so a page without an image keeps a button with no image.
    if (image.isNull())
        return image;
    QIcon square;
    // Draws at 1x and 2x pixel ratios, so the square stays sharp on high-density screens.
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap drawn = image.pixmap(QSize(kToolbarImageSide, kToolbarImageSide), ratio);
        QPixmap canvas(QSize(kToolbarImageSide, kToolbarImageSide) * ratio);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        const QSizeF size = drawn.deviceIndependentSize();
        // Centring example: a 24x24 drawing inside the 32x32 square is placed at (4, 4).
        painter.drawPixmap(QPointF((kToolbarImageSide - size.width()) / 2, (kToolbarImageSide - size.height()) / 2),
                           drawn);
        painter.end();
        square.addPixmap(canvas);
    }
    return square;
}

QString pageFrameKey(const QString& identifier) { return u"TQPreferences %1 Frame"_s.arg(identifier); }

// Points and rectangles as text: "{x, y}" and "{{x, y}, {w, h}}".
QString pointText(QPoint point) { return u"{%1, %2}"_s.arg(point.x()).arg(point.y()); }
QString rectText(QRect rect)
{
    return u"{{%1, %2}, {%3, %4}}"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Collects every signed decimal in order of appearance and skips braces, commas and spaces: "{{10,
// -20}, {300, 200}}" yields 10, -20, 300, 200.
QList<double> numbersIn(const QString& text)
{
    static const QRegularExpression number(u"-?[0-9]+(\\.[0-9]+)?"_s);
    QList<double> numbers;
    for (auto match = number.globalMatch(text); match.hasNext();)
        numbers.append(match.next().captured().toDouble());
    return numbers;
}

std::optional<QPoint> pointFromText(const QString& text)
{
    const QList<double> n = numbersIn(text);
    // Exactly two numbers are required; any other count counts as no stored point.
    if (n.size() != 2)
        return std::nullopt;
    return QPoint(qRound(n[0]), qRound(n[1]));
}

std::optional<QRect> rectFromText(const QString& text)
{
    const QList<double> n = numbersIn(text);
    // Rejects a wrong count and a zero or negative width or height; fractional values are rounded
    // to whole pixels.
    if (n.size() != 4 || n[2] <= 0 || n[3] <= 0)
        return std::nullopt;
    return QRect(qRound(n[0]), qRound(n[1]), qRound(n[2]), qRound(n[3]));
}

// Falls back from the title label to the toolbar label and then to "Settings", which is also the
// result for a null page.
QString titleOf(const TQPreferencesViewController* page)
{
    if (page) {
        if (const QString title = page->titleLabel(); !title.isEmpty())
            return title;
        if (const QString label = page->toolbarItemLabel(); !label.isEmpty())
            return label;
    }
    return u"Settings"_s;
}

QWidget* flexibleSpace(QWidget* parent)
{
    auto* space = new QWidget(parent);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

} // namespace

TQPreferencesDialogController::TQPreferencesDialogController(QList<TQPreferencesViewController*> viewControllers,
                                                             const QString& title, const QVariantMap& options)
    : viewControllers_(std::move(viewControllers)), title_(title),
      defaultIndexOfSelectedViewController_(options.value(QLatin1StringView(kDefaultIndexOption), 0).toLongLong()),
      hasHelpButton_(options.value(QLatin1StringView(kHelpButtonOption), 0).toInt() != 0),
      helpButtonCaption_(u"Help"_s),
      defaults_(sonvale::UserDefaults::standard()),
      window_(std::make_unique<TQPreferencesDialogWindow>([this] { closeButtonAction(); }))
{
    // Null entries stay in the list as toolbar spacers; only real pages get the controller as
    // their parent.
    for (TQPreferencesViewController* page : viewControllers_) {
        if (page)
            page->setParent(this);
    }
    if (hasHelpButton_) {
        const QString caption = options.value(QLatin1StringView(kHelpButtonCaptionOption)).toString();
        if (!caption.isEmpty())
            helpButtonCaption_ = caption;
        // The offset is read only when there is a help button; without the option the member keeps
        // its declared default.
        const QVariant offset = options.value(QLatin1StringView(kHelpButtonRightOffsetOption));
        if (offset.isValid())
            helpButtonRightOffset_ = offset.toInt();
    }
    // Order matters: selecting the first page inside windowDidLoad checks that page's toolbar
    // action and sizes the window against the toolbar, so both must already exist.
    buildToolbar();
    windowDidLoad();
}

TQPreferencesDialogController::~TQPreferencesDialogController()
{
    // Flushes first, so a move or resize still waiting out the delay is written before the
    // controller goes away.
    storeUnsavedFrames();
    window_->removeEventFilter(this);
    // Every page loses this controller's event filter and, if it had it, the context menu.
    for (TQPreferencesViewController* page : viewControllers_) {
        if (page)
            clearControllerDelegateDependendProperties(page);
    }
}

QWidget* TQPreferencesDialogController::window() const { return window_.get(); }

// --- Set-up --------------------------------------------------------------------------------------

void TQPreferencesDialogController::buildToolbar()
{
    toolbar_ = window_->addToolBar(u"Pages"_s);
    toolbar_->setObjectName(u"preferencesToolbar"_s);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(kToolbarImageSide, kToolbarImageSide));
    toolbarGroup_ = new QActionGroup(this);
    toolbarGroup_->setExclusive(true);

    // Computed once for every button built here: with a label length of 9, "Tags" becomes "Tags"
    // followed by five spaces; leftJustified pads but never cuts a longer label.
    const int labelLength = toolbarLabelLength();
    for (TQPreferencesViewController* page : viewControllers_) {
        // A null entry becomes a spacer widget, not an action, so it is never in toolbarGroup_ and
        // toolbarItem cannot find it.
        if (page)
            addToolbarItem(makeToolbarItem(page, labelLength), nullptr);
        else
            toolbar_->addWidget(flexibleSpace(toolbar_));
    }
    if (!hasHelpButton_)
        return;
    // Kept so that addViewController can insert later pages before this space, which leaves the
    // help button at the far end.
    flexibleSpaceBeforeHelp_ = toolbar_->addWidget(flexibleSpace(toolbar_));
    helpButton_ = new QToolButton(toolbar_);
    helpButton_->setObjectName(QLatin1StringView(kHelpButtonIdentifier));
    helpButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    helpButton_->setIcon(toolbarImage(window_->style()->standardIcon(QStyle::SP_MessageBoxInformation)));
    helpButton_->setIconSize(QSize(kToolbarImageSide, kToolbarImageSide));
    helpButton_->setText(helpButtonCaption_);
    helpButton_->setAutoRaise(true);
    helpButton_->setFocusPolicy(Qt::TabFocus);
    // Minimum width is twice the right offset plus the 36-pixel image side; an offset of 10 gives
    // 56.
    helpButton_->setMinimumWidth(qRound(2 * helpButtonRightOffset_) + kHelpImageSide);
    const QString help = u"%1\n\n%2"_s.arg(u"Help"_s, u"Learn how to get most out of settings."_s);
    helpButton_->setToolTip(help);
    helpButton_->setAccessibleDescription(help);
    connect(helpButton_, &QToolButton::clicked, this, [this] { toolbarItemHelpButtonClick(); });
    toolbar_->addWidget(helpButton_);
}

int TQPreferencesDialogController::toolbarLabelLength() const
{
    qsizetype longest = 0;
    for (const TQPreferencesViewController* page : viewControllers_) {
        if (page)
            longest = std::max(longest, page->toolbarItemLabel().size());
    }
    return longest >= kLongLabel ? static_cast<int>(longest) : kShortestToolbarLabel;
}

QAction* TQPreferencesDialogController::makeToolbarItem(TQPreferencesViewController* page, int labelLength)
{
    // Padded labels give every page button the same width.
    auto* item =
        new QAction(toolbarImage(page->toolbarItemImage()), page->toolbarItemLabel().leftJustified(labelLength), this);
    // The identifier stored as the action's data is the key toolbarItem uses to find this button
    // again.
    item->setData(page->identifier());
    item->setObjectName(page->identifier());
    item->setCheckable(true);
    if (const QString tip = page->toolbarItemTooltip(); !tip.isEmpty())
        item->setToolTip(tip);
    toolbarGroup_->addAction(item);
    // If the page is deleted while its button remains, the button's trigger does nothing.
    QPointer<TQPreferencesViewController> target(page);
    connect(item, &QAction::triggered, this, [this, target] {
        if (target)
            setSelectedViewController(target);
    });
    return item;
}

void TQPreferencesDialogController::windowDidLoad()
{
    if (!title_.isEmpty())
        window_->setWindowTitle(title_);

    // Selection order: the stored identifier, then the default index option, then the first
    // non-null page. An unknown stored identifier, an out-of-range index or a null entry at that
    // index each fall through to the next choice.
    if (firstViewController()) {
        TQPreferencesViewController* first = nullptr;
        if (const auto stored = defaults_->objectForKey(kSelectedIdentifierKey); stored && stored->is_string())
            first = viewControllerForIdentifier(QString::fromStdString(stored->get<std::string>()));
        if (!first && defaultIndexOfSelectedViewController_ >= 0 &&
            defaultIndexOfSelectedViewController_ < viewControllers_.size())
            first = viewControllers_.at(defaultIndexOfSelectedViewController_);
        if (!first)
            first = firstViewController();
        setSelectedViewController(first);
    }

    restoreTopLeft();
    window_->installEventFilter(this);

    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), window_.get());
    connect(next, &QShortcut::activated, this, [this] { goNextTab(); });
    // Shift turns Tab into Backtab on most keyboards, not on all.
    for (const Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
        auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key), window_.get());
        connect(previous, &QShortcut::activated, this, [this] { goPreviousTab(); });
    }

    setStayInFront(getStayInFrontSetting());
    // Lets keyViewController and findViewController get from a window back to this controller.
    TQKitSetAssociatedObject(window_.get(), kControllerKey, this, false);
}

// --- Pages ---------------------------------------------------------------------------------------

void TQPreferencesDialogController::addViewController(TQPreferencesViewController* page)
{
    // A null page is ignored here, unlike in the constructor, where it becomes a spacer.
    if (!page)
        return;
    page->setParent(this);
    viewControllers_.append(page);
    // The label length is recomputed with the new page, but buttons that already exist keep their
    // earlier padding.
    addToolbarItem(makeToolbarItem(page, toolbarLabelLength()), flexibleSpaceBeforeHelp_);
}

void TQPreferencesDialogController::addToolbarItem(QAction* item, QAction* before)
{
    // A null before appends the action at the toolbar's end; this is the case for pages built in
    // buildToolbar.
    toolbar_->insertAction(before, item);
    // Tab reaches the page buttons as it reaches any button; Ctrl+Tab steps through the pages.
    if (QWidget* button = toolbar_->widgetForAction(item))
        button->setFocusPolicy(Qt::TabFocus);
}

void TQPreferencesDialogController::selectControllerAtIndex(qsizetype index)
{
    // An out-of-range index is ignored; a null entry at a valid index commits and removes the
    // current page and leaves no page selected.
    if (index >= 0 && index < viewControllers_.size())
        setSelectedViewController(viewControllers_.at(index));
}

TQPreferencesViewController* TQPreferencesDialogController::viewControllerForIdentifier(const QString& identifier) const
{
    for (TQPreferencesViewController* page : viewControllers_) {
        if (page && page->identifier() == identifier)
            return page;
    }
    return nullptr;
}

TQPreferencesViewController* TQPreferencesDialogController::firstViewController() const
{
    for (TQPreferencesViewController* page : viewControllers_) {
        if (page)
            return page;
    }
    return nullptr;
}

qsizetype TQPreferencesDialogController::selectedViewControllerIndex() const
{
    // Gives -1 when no page is selected, and stepTab stops there.
    return selectedViewController_ ? viewControllers_.indexOf(selectedViewController_) : -1;
}

QString TQPreferencesDialogController::selectedViewControllerTitle() const
{
    return titleOf(selectedViewController_);
}

QStringList TQPreferencesDialogController::toolbarItemIdentifiers() const
{
    QStringList identifiers;
    // Null entries appear as the flexible-space identifier, so positions match viewControllers_
    // one to one.
    for (const TQPreferencesViewController* page : viewControllers_)
        identifiers.append(page ? page->identifier() : QLatin1StringView(kFlexibleSpaceIdentifier));
    return identifiers;
}

QStringList TQPreferencesDialogController::toolbarItemIdentifiersWithHelpButton() const
{
    QStringList identifiers = toolbarItemIdentifiers();
    if (hasHelpButton_)
        identifiers << QLatin1StringView(kFlexibleSpaceIdentifier) << QLatin1StringView(kHelpButtonIdentifier);
    return identifiers;
}

QAction* TQPreferencesDialogController::toolbarItem(const QString& identifier) const
{
    // Matches on the action's data; if two pages shared an identifier, the first action would win.
    for (QAction* item : toolbarGroup_->actions()) {
        if (item->data().toString() == identifier)
            return item;
    }
    return nullptr;
}

void TQPreferencesDialogController::setSelectedViewController(TQPreferencesViewController* page)
{
    // Re-selecting the shown page does nothing, so that page is not asked to commit.
    if (page == selectedViewController_)
        return;
    if (TQPreferencesViewController* old = selectedViewController_) {
        // On a refused commit the old page stays shown, and its button is checked again because
        // the exclusive group has already checked the clicked one.
        if (!old->commitEditing()) {
            if (QAction* item = toolbarItem(old->identifier()))
                item->setChecked(true);
            return;
        }
        clearControllerDelegateDependendProperties(old);
        // The old view is detached rather than deleted, so the page can hand the same view back
        // when it is selected again.
        if (QWidget* view = window_->takeCentralWidget()) {
            view->hide();
            view->setParent(nullptr);
        }
        // A placeholder keeps the window with a central widget until the next page's view replaces
        // it; the placeholder is deleted at that point.
        window_->setCentralWidget(new QWidget);
        old->viewDidDisappear();
        updateToolbarImageForViewController(old, false);
        selectedViewController_ = nullptr;
    }
    if (!page)
        return;

    window_->setWindowTitle(u"Sonvale Settings \u2014 %1"_s.arg(titleOf(page)));
    if (QAction* item = toolbarItem(page->identifier()))
        item->setChecked(true);
    updateToolbarImageForViewController(page, true);
    // The selected identifier is written at once, not through the delayed frame store.
    rememberIn(*defaults_, page->identifier().toStdString(), kSelectedIdentifierKey);

    // Sizing reads page->view(), so the page's view is in use before it becomes the central
    // widget.
    sizeWindowForPage(page);
    selectedViewController_ = page;
    setControllerDelegateDependendProperties(page);
    page->viewWillAppear();
    QWidget* view = page->view();
    // Deletes whatever is central at this point, which is the placeholder set when the old page
    // was removed.
    delete window_->takeCentralWidget();
    window_->setCentralWidget(view);
    TQKitAssignMnemonics(view);
    view->show();
    // Focus goes to the page's chosen control, or to the view itself when the page names none.
    QWidget* focus = page->initialKeyView();
    (focus ? focus : view)->setFocus();
    Q_EMIT dialogDidChange();
}

void TQPreferencesDialogController::sizeWindowForPage(TQPreferencesViewController* page)
{
    QWidget* view = page->view();
    // The natural size: what the page asks for, and never narrower than the toolbar.
    const QSize natural = view->sizeHint()
                              .expandedTo(view->minimumSizeHint())
                              .expandedTo(view->minimumSize())
                              .expandedTo(QSize(toolbar_->sizeHint().width(), 0));
    // A stored frame supplies only its size; its position is not used.
    QSize saved = natural;
    if (const auto stored = defaults_->objectForKey(pageFrameKey(page->identifier()).toStdString());
        stored && stored->is_string()) {
        if (const auto rect = rectFromText(QString::fromStdString(stored->get<std::string>())))
            saved = rect->size();
    }
    const bool resizableWidth = page->hasResizableWidth();
    const bool resizableHeight = page->hasResizableHeight();
    // Example: natural 400x300, saved 500x250, both dimensions resizable gives 500x300; the saved
    // width is larger so it is used, while the saved height is smaller so the natural height is
    // kept.
    const QSize size(resizableWidth && saved.width() >= natural.width() ? saved.width() : natural.width(),
                     resizableHeight && saved.height() >= natural.height() ? saved.height() : natural.height());

    // The window holds the toolbar above the page; it keeps its top-left corner.
    const int toolbarHeight = toolbar_->sizeHint().height();
    // The minimum is always the natural size; a dimension that cannot be resized is pinned by a
    // maximum equal to that natural size.
    window_->setMinimumSize(natural.width(), natural.height() + toolbarHeight);
    window_->setMaximumSize(resizableWidth ? QWIDGETSIZE_MAX : natural.width(),
                            resizableHeight ? QWIDGETSIZE_MAX : natural.height() + toolbarHeight);
    window_->resize(size.width(), size.height() + toolbarHeight);
}

void TQPreferencesDialogController::updateToolbarImageForViewController(TQPreferencesViewController* page,
                                                                        bool highlighted)
{
    const QIcon image = page->toolbarItemImage();
    const QIcon highlightedImage = page->toolbarItemHighlightedImage();
    // The button image is swapped only for pages that supply both images; other pages keep their
    // original image.
    if (image.isNull() || highlightedImage.isNull())
        return;
    if (QAction* item = toolbarItem(page->identifier()))
        item->setIcon(toolbarImage(highlighted ? highlightedImage : image));
}

void TQPreferencesDialogController::stepTab(qsizetype step)
{
    const qsizetype index = selectedViewControllerIndex();
    const qsizetype count = viewControllers_.size();
    if (index < 0)
        return;
    for (qsizetype n = 1; n < count; ++n) {
        // Wraps in both directions and skips null entries; the double modulo keeps the result
        // non-negative. Example: 4 entries, index 0, step -1, n 1 gives ((-1 % 4) + 4) % 4 = 3. n
        // stops before count, so the current page is never chosen again, and with no other page
        // nothing happens.
        const qsizetype candidate = ((index + step * n) % count + count) % count;
        if (viewControllers_.at(candidate)) {
            setSelectedViewController(viewControllers_.at(candidate));
            return;
        }
    }
}

void TQPreferencesDialogController::goNextTab() { stepTab(1); }

void TQPreferencesDialogController::goPreviousTab() { stepTab(-1); }

void TQPreferencesDialogController::setDelegate(TQPreferencesDialogDelegate* delegate)
{
    delegate_ = delegate;
    // The context menu depends on the delegate, so it is rebuilt for the page already shown.
    if (selectedViewController_)
        setControllerDelegateDependendProperties(selectedViewController_);
}

void TQPreferencesDialogController::setControllerDelegateDependendProperties(TQPreferencesViewController* page)
{
    // The returned menu is not kept here; ctxMenu_ and ctxMenuController_ hold the result, and
    // with no delegate nothing is built.
    ctxMenuForController(page);
    // The filter opens the page's context menu and notes the page's size.
    page->view()->installEventFilter(this);
}

void TQPreferencesDialogController::clearControllerDelegateDependendProperties(TQPreferencesViewController* page)
{
    // view() is called only on a page whose view is already loaded.
    if (page->isViewLoaded())
        page->view()->removeEventFilter(this);
    if (ctxMenuController_ == page)
        ctxMenuClear();
}

// --- Window --------------------------------------------------------------------------------------

void TQPreferencesDialogController::restoreTopLeft()
{
    if (const auto stored = defaults_->objectForKey(kFrameTopLeftKey); stored && stored->is_string()) {
        if (const auto point = pointFromText(QString::fromStdString(stored->get<std::string>())))
            TQKitWindowMoveTo(window_.get(), *point);
    }
}

void TQPreferencesDialogController::showWindow()
{
    // Stay-in-front is read from the stored setting every time the window is shown.
    setStayInFront(getStayInFrontSetting());
    // A window manager places a window shown again as it likes: it comes back where it was moved.
    if (!window_->isVisible())
        restoreTopLeft();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool TQPreferencesDialogController::closeWindow()
{
    // The page's commit can refuse the close; stored frames are flushed only when the close goes
    // ahead.
    if (!windowShouldClose())
        return false;
    storeUnsavedFrames();
    window_->hide();
    return true;
}

bool TQPreferencesDialogController::windowShouldClose()
{
    return !selectedViewController_ || selectedViewController_->commitEditing();
}

void TQPreferencesDialogController::closeButtonAction()
{
    // Only a close that goes through records the dialog as closed; becoming the active window
    // records it as open.
    if (closeWindow())
        setLastVisibilityStatus(false);
}

void TQPreferencesDialogController::windowDidBecomeKey()
{
    showHelpButtonIntroductoryToolTip();
    setLastVisibilityStatus(true);
}

void TQPreferencesDialogController::windowDidMove()
{
    // The inside's corner, which comes back exactly whether or not the window manager has framed
    // the window yet.
    rememberFrame(pointText(window_->geometry().topLeft()), kFrameTopLeftKey);
}

void TQPreferencesDialogController::windowDidResize()
{
    if (!selectedViewController_)
        return;
    // The size stored is the page view's, without the toolbar, as a rectangle at the origin;
    // sizeWindowForPage uses only its size.
    const QSize size = selectedViewController_->view()->size();
    rememberFrame(rectText(QRect(QPoint(0, 0), size)), pageFrameKey(selectedViewController_->identifier()).toStdString());
}

void TQPreferencesDialogController::rememberFrame(const QString& value, const std::string& key)
{
    // The latest value for each key wins, and every call restarts the timer, so a whole drag is
    // written once, after it comes to rest.
    unsavedFrames_[key] = value.toStdString();
    delayedCalls_.cancel(kFrameStoreTag);
    delayedCalls_.perform(kFrameRestDelay, [this] { storeUnsavedFrames(); }, kFrameStoreTag);
}

void TQPreferencesDialogController::storeUnsavedFrames()
{
    // Cancelling first means an explicit flush and the timer never both write the same values.
    delayedCalls_.cancel(kFrameStoreTag);
    for (const auto& [key, value] : unsavedFrames_)
        rememberIn(*defaults_, value, key);
    unsavedFrames_.clear();
}

bool TQPreferencesDialogController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get()) {
        // Moves are recorded only while the window is visible; window events are observed, never
        // consumed.
        if (event->type() == QEvent::Move && window_->isVisible())
            windowDidMove();
        else if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        return false;
    }
    // Events of any view other than the shown page's pass through untouched.
    if (!selectedViewController_ || watched != selectedViewController_->view())
        return false;
    // Resizes are recorded only while the window is visible; the context menu opens only when it
    // was built for this page and holds items, and only then is the event consumed.
    if (event->type() == QEvent::Resize && window_->isVisible()) {
        windowDidResize();
    } else if (event->type() == QEvent::ContextMenu && ctxMenu_ && ctxMenuController_ == selectedViewController_ &&
               !ctxMenu_->actions().isEmpty()) {
        ctxMenu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return false;
}

bool TQPreferencesDialogController::lastVisibilityStatus()
{
    // Stored as the text "1" or "0" and read back as an integer; with nothing stored the dialog
    // counts as closed.
    return TQKitSettingReadInt(kSection, kLastVisibilityStatusKey, 0) != 0;
}

void TQPreferencesDialogController::setLastVisibilityStatus(bool open)
{
    TQKitSettingWriteText(kSection, kLastVisibilityStatusKey, open ? "1" : "0");
}

TQPreferencesDialogController* TQPreferencesDialogController::keyViewController()
{
    QWidget* window = QApplication::activeWindow();
    // Gives a controller only when the active window is a preferences window; for any other window
    // the result is null.
    return qobject_cast<TQPreferencesDialogWindow*>(window)
               ? TQKitGetAssociatedObject<TQPreferencesDialogController>(window, kControllerKey)
               : nullptr;
}

TQPreferencesDialogController* TQPreferencesDialogController::findViewController()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Returns the controller of the first visible preferences window among the top-level
        // widgets.
        if (qobject_cast<TQPreferencesDialogWindow*>(window) && window->isVisible())
            return TQKitGetAssociatedObject<TQPreferencesDialogController>(window, kControllerKey);
    }
    return nullptr;
}

bool TQPreferencesDialogController::isStayInFront() const
{
    // Reads the window's current flag, not the stored setting, so the two can differ until
    // showWindow applies the setting.
    return window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TQPreferencesDialogController::setStayInFront(bool stayInFront)
{
    TQKitWindowSetStayInFront(window_.get(), stayInFront);
}

bool TQPreferencesDialogController::getStayInFrontSetting()
{
    return TQKitSettingReadInt(kSection, kStayInFrontKey, 0) != 0;
}

void TQPreferencesDialogController::setStayInFrontSetting(bool stayInFront)
{
    TQKitSettingWriteText(kSection, kStayInFrontKey, stayInFront ? "1" : "0");
}

// --- Help ----------------------------------------------------------------------------------------

QString TQPreferencesDialogController::getAppInfoNetworkMenuKeyword(const TQPreferencesViewController* page) const
{
    const QString keyword = page ? page->appInfoNetworkMenuKeyword() : QString();
    // The keyword is dropped when the delegate disallows it; with no delegate it is allowed.
    if (keyword.isEmpty() || (delegate_ && !delegate_->preferencesDialogAppInfoKeywordAllowed()))
        return {};
    return keyword;
}

void TQPreferencesDialogController::toolbarItemHelpButtonClick()
{
    if (selectedViewController_) {
        // Uses the page's keyword directly, without the delegate check, and tries in order the
        // info menu, the page's own help handling, and then the support page.
        if (const QString keyword = selectedViewController_->appInfoNetworkMenuKeyword(); !keyword.isEmpty()) {
            TQAppInfoMenuShowAtView(helpButton_, keyword, helpButtonRightOffset_, 2.0);
            return;
        }
        if (selectedViewController_->handleHelpCommand(helpButton_))
            return;
    }
    TQAppInfoOpenSupport();
}

void TQPreferencesDialogController::showHelpButtonIntroductoryToolTip()
{
    if (!hasHelpButton_ || !helpButton_ || !selectedViewController_)
        return;
    const QString keyword = getAppInfoNetworkMenuKeyword(selectedViewController_);
    std::vector<TQKitHelpEntry> commands;
    // The intro tooltip is shown only for an allowed keyword that has help commands.
    if (keyword.isEmpty() || !TQKitHelpCommandsGet(commands, keyword.toUtf8().constData()))
        return;
    const QVariantMap description{
        {u"title"_s, u"Help"_s},
        {u"message"_s, u"Learn how to get most out of '%1' settings."_s.arg(selectedViewController_->toolbarItemLabel())},
        {u"ITTFlags"_s, 1},
        {u"ITTDelayShows"_s, 10},
    };
    QPointer<TQPreferencesDialogController> self(this);
    TQKitShowIntroToolTip(helpButton_, u"PreferencesHelpButton"_s, description, [self, keyword] {
        // The commands are checked again when the tooltip is acted on: with none, the product page
        // opens even if the controller is gone; with some, help opens only while the controller
        // exists.
        std::vector<TQKitHelpEntry> again;
        if (!TQKitHelpCommandsGet(again, keyword.toUtf8().constData()))
            TQKitOpenURL(TQKitAppInfo::current().productPageUrl);
        else if (self)
            self->toolbarItemHelpButtonClick();
    });
}

// --- Reset and context menu ----------------------------------------------------------------------

bool TQPreferencesDialogController::respondsToResetPreferences() const
{
    return selectedViewController_ && selectedViewController_->hasResetPreferences();
}

QString TQPreferencesDialogController::resetPreferencesName() const
{
    if (!respondsToResetPreferences())
        return {};
    // Uses the page's own reset title when it has one, and otherwise the page title with its
    // fallbacks.
    if (const QString title = selectedViewController_->resetPreferencesTitle(); !title.isEmpty())
        return title;
    return selectedViewControllerTitle();
}

QString TQPreferencesDialogController::resetPreferencesTitle() const
{
    // The menu title ends in "..." while the message-box title does not; both are empty when the
    // page offers no reset.
    return respondsToResetPreferences() ? u"Reset %1..."_s.arg(resetPreferencesName()) : QString();
}

QString TQPreferencesDialogController::resetPreferencesTitleMsgBox() const
{
    return respondsToResetPreferences() ? u"Reset %1"_s.arg(resetPreferencesName()) : QString();
}

void TQPreferencesDialogController::resetPreferences()
{
    if (!respondsToResetPreferences())
        return;
    const QString name = resetPreferencesName();
    QPointer<TQPreferencesDialogController> self(this);
    TQKitAskQuestion(window_.get(), u"Reset %1"_s.arg(name), u"Would you like to reset %1 to defaults?"_s.arg(name), 16,
                     [self](int result, bool) {
                         // Checked again on the answer, because the controller may have been
                         // destroyed or the selected page changed while the question was open.
                         if (result == kTQKitQuestionConfirmed && self && self->respondsToResetPreferences())
                             self->selectedViewController_->resetPreferences();
                     });
}

bool TQPreferencesDialogController::ctxMenuSupported() const { return delegate_ != nullptr; }

QMenu* TQPreferencesDialogController::ctxMenuGet()
{
    if (!ctxMenu_) {
        ctxMenu_ = new QMenu(window_.get());
        ctxMenu_->setObjectName(u"preferencesContextMenu"_s);
    }
    return ctxMenu_;
}

void TQPreferencesDialogController::ctxMenuClear()
{
    if (!ctxMenu_)
        return;
    // Drops this controller's aboutToShow connections on the menu before it is rebuilt.
    disconnect(ctxMenu_, &QMenu::aboutToShow, this, nullptr);
    for (QAction* item : ctxMenu_->actions()) {
        ctxMenu_->removeAction(item);
        // Only actions owned by the menu are deleted, and deletion is deferred; other actions are
        // just removed.
        if (item->parent() == ctxMenu_)
            item->deleteLater();
    }
    ctxMenuController_ = nullptr;
}

QMenu* TQPreferencesDialogController::ctxMenuForController(TQPreferencesViewController* page)
{
    if (!page || !ctxMenuSupported())
        return nullptr;
    QMenu* menu = ctxMenuGet();
    // Clearing before assigning leaves ctxMenuController_ naming the page whose items the menu now
    // holds.
    ctxMenuClear();
    ctxMenuController_ = page;
    // respondsToResetPreferences looks at the selected page, not at page;
    // setSelectedViewController sets the selection before building the menu, so the two match
    // there.
    if (respondsToResetPreferences()) {
        auto item = TQKitMakeMenuItem(resetPreferencesTitle(), "resetPreferences:");
        TQKitMenuItemSetTag(item.get(), kResetMenuItemTag);
        connect(item.get(), &QAction::triggered, this, [this] { resetPreferences(); });
        TQKitMenuAddItem(menu, std::move(item));
        TQKitMenuAddSeparator(menu);
    }
    delegate_->preferencesDialogCtxMenuBuildHeader(menu);
    delegate_->preferencesDialogCtxMenuBuildFooter(menu);
    TQKitMenuSetWillOpenHandler(menu, this, [this](QMenu* opening) { ctxMenuWillOpen(opening); });
    // An empty menu gives null, but the QMenu object remains in ctxMenu_; the event filter checks
    // for items before opening it.
    return menu->actions().isEmpty() ? nullptr : menu;
}

void TQPreferencesDialogController::ctxMenuWillOpen(QMenu* menu)
{
    // The reset title is set again when the menu opens, so it names the page as it is at that
    // moment.
    if (respondsToResetPreferences()) {
        if (QAction* reset = TQKitMenuItemWithTag(menu, kResetMenuItemTag))
            reset->setText(resetPreferencesTitle());
    }
    if (delegate_)
        delegate_->preferencesDialogCtxMenuWillOpenAppInfoKeyword(menu, getAppInfoNetworkMenuKeyword(ctxMenuController_));
}
