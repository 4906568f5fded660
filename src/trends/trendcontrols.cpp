// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/trendcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace {

// The spans the list offers, in ms, from 10 s to 24 h.
constexpr std::array<qint64, 11> Spans{10'000,    30'000,     60'000,     300'000,     600'000,    1'800'000,
                                       3'600'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000};

} // namespace

TrendBar::TrendBar(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Window"), this));
    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("TrendSpan"));
    for (qint64 span : Spans)
        m_span->addItem(spanText(span), span);
    // Selects the entry for the default span of 600 000 ms.
    m_span->setCurrentIndex(m_span->findData(m_spanMs));
    row->addWidget(m_span);
    m_follow = new QCheckBox(tr("Follow"), this);
    m_follow->setObjectName(QStringLiteral("TrendFollow"));
    m_follow->setToolTip(tr("Keep the present at the right edge; clear it to stop and scroll back"));
    m_follow->setChecked(true);
    row->addWidget(m_follow);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("TrendScroll"));
    m_scroll->setToolTip(tr("Scroll back through what is kept"));
    m_scroll->setMinimumWidth(200);
    row->addWidget(m_scroll, 1);
    m_exportRange = new QComboBox(this);
    m_exportRange->setObjectName(QStringLiteral("TrendExportRange"));
    m_exportRange->addItem(tr("Visible range"));
    m_exportRange->addItem(tr("Everything kept"));
    row->addWidget(m_exportRange);
    m_export = new QPushButton(tr("Export CSV..."), this);
    m_export->setObjectName(QStringLiteral("TrendExport"));
    row->addWidget(m_export);

    // activated fires only on a user's choice, not when setSpanMs sets the index.
    connect(m_span, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            setSpanMs(m_span->itemData(index).toLongLong());
    });
    connect(m_follow, &QCheckBox::toggled, this, [this](bool on) {
        // On stopping, the view holds at the last present it was given, so it does not jump.
        if (!on)
            m_endMs = m_presentMs;
        syncScroll();
        Q_EMIT viewChanged();
    });
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int seconds) {
        // Ignores the changes syncScroll makes itself. Otherwise they would call showUntil and
        // stop following.
        if (m_syncing)
            return;
        // The scroll value is seconds since the first reading, turned back into a right edge in
        // ms.
        showUntil(m_firstMs + qint64(seconds) * 1000);
    });
    connect(m_export, &QPushButton::clicked, this, &TrendBar::exportClicked);
}

QString TrendBar::spanText(qint64 spanMs)
{
    // For example, 5 400 000 ms gives 90 min, 150 000 ms gives 2 min 30 s, and 90 000 ms gives 90
    // s.
    const qint64 s = spanMs / 1000;
    if (s % 3600 == 0)
        return tr("%1 h").arg(s / 3600);
    if (s % 60 == 0)
        return tr("%1 min").arg(s / 60);
    if (s < 120)
        return tr("%1 s").arg(s);
    return tr("%1 min %2 s").arg(s / 60).arg(s % 60);
}

void TrendBar::setSpanMs(qint64 spanMs)
{
    m_spanMs = std::clamp(spanMs, ShortestSpanMs, LongestSpanMs);
    const int index = m_span->findData(m_spanMs);
    m_span->setCurrentIndex(index);
    // A span that is not in the list clears the selection, and the placeholder text shows the span
    // instead.
    if (index < 0)
        m_span->setPlaceholderText(spanText(m_spanMs));
    syncScroll();
    Q_EMIT viewChanged();
}

bool TrendBar::following() const
{
    return m_follow->isChecked();
}

void TrendBar::setFollowing(bool follow)
{
    m_follow->setChecked(follow);
}

void TrendBar::showUntil(qint64 endMs)
{
    m_endMs = endMs;
    if (following()) {
        m_follow->setChecked(false);   // signals the change
        // Unchecking runs the toggled handler, which sets m_endMs to the last present. Assigning
        // again restores the requested end.
        m_endMs = endMs;
    }
    syncScroll();
    Q_EMIT viewChanged();
}

std::pair<qint64, qint64> TrendBar::range(qint64 presentMs) const
{
    const qint64 to = following() ? presentMs : m_endMs;
    // from always lies one span before to.
    return {to - m_spanMs, to};
}

void TrendBar::setExtent(qint64 firstMs, qint64 presentMs)
{
    m_firstMs = firstMs;
    m_presentMs = presentMs;
    syncScroll();
}

void TrendBar::syncScroll()
{
    m_syncing = true;
    // The bar counts whole seconds from the first reading to the present. Its minimum keeps the
    // left edge from going before the first reading once a span's worth is kept. With an hour kept
    // and a 10 min span, the range is 600..3600, with a page step of 600 and a single step of 60.
    const int last = int(std::max<qint64>(0, (m_presentMs - m_firstMs) / 1000));
    m_scroll->setRange(int(std::min<qint64>(last, m_spanMs / 1000)), last);
    m_scroll->setPageStep(int(std::max<qint64>(1, m_spanMs / 1000)));
    m_scroll->setSingleStep(int(std::max<qint64>(1, m_spanMs / 10'000)));
    const qint64 end = following() ? m_presentMs : m_endMs;
    m_scroll->setValue(int((end - m_firstMs) / 1000));
    m_syncing = false;
}

bool TrendBar::exportsEverything() const
{
    // Index 1 is the "Everything kept" entry.
    return m_exportRange->currentIndex() == 1;
}
