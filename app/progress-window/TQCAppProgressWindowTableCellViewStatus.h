#pragma once

#include "app/progress-window/TQCAppProgressWindowTableCellView.h"

class TQControlProgressIndicatorSpin;

// The status cell: the item's state in words with a spinner while it is worked on; once done, the
// completion name as a link that reveals the converted file, or opens it on a double click.
class TQCAppProgressWindowTableCellViewStatus final : public TQCAppProgressWindowTableCellView {
    Q_OBJECT

public:
    explicit TQCAppProgressWindowTableCellViewStatus(QWidget* parent = nullptr);

    // The text of an item status (0 and unknown statuses: empty; 9: the completion name).
    static QString statusText(int status);

    void setObjectValue(TQCAppProgressWindowTableDataRecord* record) override;
    // The result files of `record` that exist.
    static QList<QUrl> resultURLs(const TQCAppProgressWindowTableDataRecord* record);
    QList<QUrl> URLs() const override;
    void hyperlinkPressed() override;
    // Opens the result with the desktop's application for it, never with this one.
    void openResult();
    // Opens the existing results of `record` so; says in `window` when there is none, or no other
    // application to open them.
    static void openResultsOf(const TQCAppProgressWindowTableDataRecord* record, QWidget* window);

    TQControlProgressIndicatorSpin* progressIndicator() const { return progressIndicator_; }
    void updateProgress();
    void updateStatus();

protected:
    void updateCellWithCallbackType(int type) override;

private:
    void showProgressIndicatorSafe(bool show);

    TQControlProgressIndicatorSpin* progressIndicator_;
};
