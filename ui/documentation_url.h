#pragma once
// The README that "Visit the KaZiderOD website" and the About box open: the
// installed one, or the one near this program when it runs from elsewhere.
#include <QUrl>

namespace kaz::ui {

QUrl DocumentationUrl();

}  // namespace kaz::ui
