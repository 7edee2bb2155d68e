#pragma once

#include <functional>
#include <vector>

// Actions to run inside the renderer's pumps, each once, at the first pump
// where its condition holds: the way a test makes a handler run nested in a
// rendering at a chosen character.
class PumpScript {
public:
    void when(std::function<bool()> condition, std::function<void()> action)
    {
        m_steps.push_back({std::move(condition), std::move(action), false});
    }

    void run()
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            if (m_steps[i].done || !m_steps[i].condition())
                continue;
            // Marked first: the action may pump again, and re-enter here.
            m_steps[i].done = true;
            auto action = m_steps[i].action;
            action();
        }
    }

private:
    struct Step {
        std::function<bool()> condition;
        std::function<void()> action;
        bool done;
    };
    std::vector<Step> m_steps;
};
