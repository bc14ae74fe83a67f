#pragma once

class QWebEngineView;

// Gives the view a right-click menu in the program's language: 剪切, 复制, 粘贴 and 全选 in
// an input, 复制 on selected text, and nothing anywhere else. The engine's own menu would
// offer back, reload, save page and view source, in English.
void useChinesePageMenu(QWebEngineView* view);
