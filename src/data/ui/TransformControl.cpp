/*
 * Lets the user pick a value transform and, for arcsinh, edit its cofactor. The cofactor lives as
 * item data of that combo entry: valueChanged stores an accepted edit there, currentOptionChanged
 * copies it into the edit field, and transform reads it back. Text in the field has no effect
 * until it is stored.
 */
#include "data/ui/TransformControl.h"

#include "data/ui/Prompter.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Position of the arcsinh entry, which must follow the order of the addItem calls in the
// constructor.
constexpr int kAsinhOption = 3;

} // namespace

TransformControl::TransformControl(QGridLayout* layout) : QObject(layout)
{
    const int row = layout->rowCount();
    layout->addWidget(new QLabel(QStringLiteral("Conversion:")), row, 0);
    auto* nested = new QGridLayout();
    layout->addLayout(nested, row, 1);
    layout->setAlignment(Qt::AlignLeft);

    m_combo = new QComboBox();
    m_combo->addItem(QStringLiteral("None"), QVariant());
    m_combo->addItem(QStringLiteral("2Log(Value+1)"), QVariant());
    m_combo->addItem(QStringLiteral("Sqrt(Value)"), QVariant());
    m_combo->addItem(QStringLiteral("Arcsinh(Value/"), QVariant(5.0));
    m_combo->setCurrentIndex(0);
    nested->addWidget(m_combo, 0, 0);
    connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TransformControl::currentOptionChanged);

    m_edit = new QLineEdit();
    m_edit->setValidator(new QDoubleValidator(m_edit));
    m_edit->setToolTip(QStringLiteral("value should be between 1 and 100"));
    nested->addWidget(m_edit, 0, 1);
    connect(m_edit, &QLineEdit::editingFinished, this, &TransformControl::valueChanged);

    m_closing = new QLabel(QStringLiteral(")"));
    nested->addWidget(m_closing, 0, 2);
    m_edit->hide();
    m_closing->hide();
}

void TransformControl::currentOptionChanged(int option)
{
    // Entries without a cofactor hold an empty QVariant, so the field is cleared as it is hidden.
    m_edit->setText(m_combo->currentData().toString());
    m_edit->setVisible(option == kAsinhOption);
    m_closing->setVisible(option == kAsinhOption);
}

void TransformControl::valueChanged()
{
    bool parsed = false;
    const double value = m_edit->text().toDouble(&parsed);
    if (m_edit->hasAcceptableInput() && parsed && m_combo->currentIndex() == kAsinhOption &&
        value >= 1.0 && value <= 100.0) {
        m_combo->setItemData(kAsinhOption, value);
        return;
    }
    Prompter::current()->warning(nullptr, QStringLiteral("Invalid Value"), m_edit->toolTip());
    // The entry still holds the last accepted cofactor: with 5 stored, entering 250 warns and
    // brings back 5.
    m_edit->setText(m_combo->itemData(kAsinhOption).toString());
}

ValueTransform TransformControl::transform() const
{
    ValueTransform transform;
    const int index = m_combo->currentIndex();
    // The combo index itself becomes the type, so reordering the entries would change which
    // transform is applied.
    transform.type = index >= 0 && index <= 4 ? index : ValueTransform::None;
    transform.cofactor = m_combo->currentData().toDouble();
    return transform;
}
