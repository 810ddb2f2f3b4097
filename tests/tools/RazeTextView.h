// The RAZe window's request side for the flow tests: labels and edit fields are texts in one
// map by control name, and a request takes its function, data and (where the window has the
// field) its address from them.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "tools/RazeSession.h"

namespace razetest {

class TextView : public IRazeView {
public:
    explicit TextView(std::map<std::string, std::string> texts) : text(std::move(texts)) {}

    std::map<std::string, std::string> text;
    bool timer = false, testGroup = false;

    RazeRequestFields Fields() override
    {
        RazeRequestFields f;
        if (const auto address = text.find("edAddress"); address != text.end())
            f.Address = std::stoi(address->second);
        f.FunctionText = text["edFunction"];
        f.DataText = text["edData"];
        return f;
    }
    void ShowLabel(const std::string& name, const std::string& t) override { text[name] = t; }
    void EnableRequests(bool) override {}
    void SetTimerEnabled(bool on) override { timer = on; }
    bool TestGroupShown() override { return testGroup; }
    void SetFunctionText(const std::string& t) override { text["edFunction"] = t; }
};

} // namespace razetest
