#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs answer on the modal widget that the next action opens, once its event loop runs.
// The answer must close the widget.
template <typename TWidget> void AnswerNextModal(std::function<void(TWidget&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        if (auto* widget = qobject_cast<TWidget*>(QApplication::activeModalWidget()))
            answer(*widget);
    });
}
