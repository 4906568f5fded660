// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <utility>

class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollBar;

// The row of controls both trend windows share: the time window (TrendSpan, 10 s to
// 24 h), following the present or not (TrendFollow), scrolling back through what is kept
// (TrendScroll), and the CSV export of the visible range or of everything (TrendExportRange,
// TrendExport). It holds the view's time range; the windows draw it.
class TrendBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 ShortestSpanMs = 10'000;
    static constexpr qint64 LongestSpanMs = 24 * 3600 * 1000;

    explicit TrendBar(QWidget *parent = nullptr);

    qint64 spanMs() const { return m_spanMs; }
    // Clamped to 10 s .. 24 h. The list shows the matching entry, or the span as text.
    void setSpanMs(qint64 spanMs);
    bool following() const;
    void setFollowing(bool follow);
    // Stops following and shows the range that ends here.
    void showUntil(qint64 endMs);

    // The range shown, [from, to]: ending at the present while following.
    std::pair<qint64, qint64> range(qint64 presentMs) const;
    // What is kept, for the scroll bar: from the first reading to the present.
    void setExtent(qint64 firstMs, qint64 presentMs);

    bool exportsEverything() const;

    static QString spanText(qint64 spanMs);

Q_SIGNALS:
    void viewChanged();
    void exportClicked();

private:
    void syncScroll();

    QComboBox *m_span = nullptr;
    QCheckBox *m_follow = nullptr;
    QScrollBar *m_scroll = nullptr;
    QComboBox *m_exportRange = nullptr;
    QPushButton *m_export = nullptr;
    qint64 m_spanMs = 600'000;
    qint64 m_endMs = 0;       // the right edge while not following
    qint64 m_firstMs = 0;
    qint64 m_presentMs = 0;
    bool m_syncing = false;
};
