/*
 * Builds the settings page of a template analysis: a marker chooser, two distance limits and a
 * button that starts upsampling. Both distance boxes write each change straight into the analysis,
 * so compute() has no values to collect and only checks that markers are active. The analysis is
 * cast to the template type at each use, and where the cast fails the page still appears but its
 * own slots do nothing.
 */
#include "panels/settings/UI_TemplateSettingsWidget.h"

#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_TemplateAnalysis.h"
#include "panels/docks/UI_ExpanderWidget.h"
#include "panels/markers/UI_MarkerSelectionListWidget.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

// Without an analysis no widgets are built and the page stays empty.
UI_TemplateSettingsWidget::UI_TemplateSettingsWidget(QWidget* parent, WQM_Analysis* analysis)
    : UI_SettingsWidget(analysis, parent)
{
    if (analysis)
        initUI();
}

void UI_TemplateSettingsWidget::initUI()
{
    auto* templates = dynamic_cast<WQM_TemplateAnalysis*>(m_analysis);
    auto* pageGrid = new QGridLayout(this);
    auto* scroll = new QScrollArea(this);
    // Lets the content follow the size of the scroll area; otherwise it would keep its own size
    // when the panel is widened.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    contentGrid = new QGridLayout(content);
    m_contentLayout = contentGrid;
    scroll->setWidget(content);
    pageGrid->addWidget(scroll, 0, 0);

    auto* markers = new UI_ExpanderWidget(content, true, false);
    markers->setTitle(QStringLiteral("Active Markers"));
    auto* markerBody = new QWidget(markers);
    auto* markerGrid = new QGridLayout(markerBody);
    markerChooser = new UI_MarkerSelectionListWidget(this, 2);
    markerGrid->addWidget(markerChooser, 0, 0);
    markers->setBody(markerBody);
    m_markerWidget = markerChooser;
    // The analysis and the sample option are set before rebuild(), so that they are in place when
    // it runs.
    markerChooser->analysis = m_analysis;
    markerChooser->showSample = false;
    markerChooser->rebuild(false);
    contentGrid->addWidget(markers, 0, 0);

    auto* parameters = new UI_ExpanderWidget(content, true, false);
    parameters->setTitle(QStringLiteral("Parameters"));
    auto* body = new QWidget(parameters);
    auto* grid = new QGridLayout(body);
    grid->setAlignment(Qt::AlignTop);
    const QString singleTip =
        QStringLiteral("Maximum difference for a single marker, for upsampling.");
    const QString totalTip =
        QStringLiteral("Maximum difference for all markers combined, for upsampling.");
    auto* singleLabel = new QLabel(QStringLiteral("Max Single Marker Distance"), body);
    singleLabel->setToolTip(singleTip);
    singleDistanceBox = new QDoubleSpinBox(body);
    singleDistanceBox->setToolTip(singleTip);
    auto* totalLabel = new QLabel(QStringLiteral("Max Total Distance"), body);
    totalLabel->setToolTip(totalTip);
    totalDistanceBox = new QDoubleSpinBox(body);
    totalDistanceBox->setToolTip(totalTip);
    // Loaded before the signals are connected, so that showing a value does not write it back. The
    // boxes round to two decimals: a stored 0.126 appears as 0.13 but stays 0.126 until the user
    // changes it. For another kind of analysis both boxes stay at 0.
    if (templates) {
        singleDistanceBox->setValue(double(templates->maxSingleDistance));
        totalDistanceBox->setValue(double(templates->maxTotalDistance));
    }
    grid->addWidget(singleLabel, 0, 0);
    grid->addWidget(singleDistanceBox, 0, 1);
    grid->addWidget(totalLabel, 1, 0);
    grid->addWidget(totalDistanceBox, 1, 1);
    grid->setColumnStretch(0, 0);
    // The spin boxes take all spare width and the labels keep to what they need.
    grid->setColumnStretch(1, 1);
    parameters->setBody(body);
    contentGrid->addWidget(parameters, 1, 0);
    connect(singleDistanceBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &UI_TemplateSettingsWidget::maxSingleDifferenceChanged);
    connect(totalDistanceBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &UI_TemplateSettingsWidget::maxTotalDifferenceChanged);

    upsampleButton = new QPushButton(QStringLiteral(" Upsample "), content);
    contentGrid->addWidget(upsampleButton, 2, 0, Qt::AlignTop);
    // Reacts to pressed, not clicked, so the work starts when the mouse button goes down, before
    // it is released.
    connect(upsampleButton, &QPushButton::pressed, this, &UI_TemplateSettingsWidget::compute);
    // Only the button's row stretches. It absorbs the spare height, and with the button aligned to
    // its top the sections stay packed together when one is collapsed.
    contentGrid->setRowStretch(0, 0);
    contentGrid->setRowStretch(1, 0);
    contentGrid->setRowStretch(2, 1);
}

// Takes effect at once in the analysis, narrowed to float; the next upsampling uses it without a
// separate apply step.
void UI_TemplateSettingsWidget::maxSingleDifferenceChanged(double value)
{
    if (auto* templates = dynamic_cast<WQM_TemplateAnalysis*>(m_analysis))
        templates->maxSingleDistance = float(value);
}

void UI_TemplateSettingsWidget::maxTotalDifferenceChanged(double value)
{
    if (auto* templates = dynamic_cast<WQM_TemplateAnalysis*>(m_analysis))
        templates->maxTotalDistance = float(value);
}

// Starts the upsampling with the limits already stored in the analysis. An empty marker list ends
// in a warning before any work begins, and the settings stay unchanged.
void UI_TemplateSettingsWidget::compute()
{
    auto* templates = dynamic_cast<WQM_TemplateAnalysis*>(m_analysis);
    if (!templates)
        return;
    if (templates->activeMarkers.empty()) {
        Prompter::current()->warning(this, QStringLiteral("No markers selected"),
                                     QStringLiteral("No markers selected.\nSelect at least one "
                                                    "marker to compute the the template matching."),
                                     QMessageBox::Ok);
        return;
    }
    templates->upsample();
}
