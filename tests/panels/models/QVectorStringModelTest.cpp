/*
 * Builds a list model over a vector of byte strings and checks it with Qt's model tester as well
 * as by direct reads.
 */
#include "panels/models/QVectorStringModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

TEST(QVectorStringModelTest, ListsTheNamesAsUtf8Texts)
{
    std::vector<QByteArray> names = {"CD3", "Gr\xc3\xbc\xc3\x9f", ""};
    QVectorStringModel model(nullptr, names);
    names.clear(); // the model keeps its own copy
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QString::fromUtf8("Grüß"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QString());
    // Both reads give an invalid QVariant: one asks for the edit role, the other for row 3, one
    // past the last name.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
    EXPECT_FALSE(model.data(model.index(3, 0)).isValid());
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}
