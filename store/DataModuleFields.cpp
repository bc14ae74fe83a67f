#include "DataModule.h"

#include "StoreError.h"

// Field catalogue operations: being built.
void TDM::GetFieldList(QStringList*) { throw StoreError(QStringLiteral("未实现")); }
void TDM::GetMsgTypeFieldList(QStringList*, const QString&) { throw StoreError(QStringLiteral("未实现")); }
int TDM::GetFieldDef(const QString&, int&) { throw StoreError(QStringLiteral("未实现")); }
bool TDM::AddField(const QString&, const QString&, int, int) { return false; }
bool TDM::DeleteField(const QString&) { return false; }
bool TDM::ModifyField(const QString&, const QString&, const QString&, int, int) { return false; }
bool TDM::MoveFieldToMsgType(const QString&, const QString&) { return false; }
void TDM::SaveFieldOrder(const QStringList&) {}
