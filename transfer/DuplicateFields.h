#pragma once

#include "DataModule.h"
#include "Duplicates.h"

#include <QList>
#include <QStringList>

namespace transfer {

// The fields a vCard export writes as FN, TEL or EMAIL (姓名, 手机, 电话, 电子邮件 and their
// numbered fields), as the duplicate rule compares them. 传真 is left out: one fax number
// often serves a whole office.
QList<store::DuplicateField> duplicateFields(const QStringList& fieldNames);

// The book's groups of possible duplicates. Raises StoreError.
QList<store::DuplicateGroup> findDuplicates(TDM& dm);

} // namespace transfer
