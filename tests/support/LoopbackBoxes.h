#pragma once

#include "tests/support/LoopbackServer.h"

#include <memory>
#include <vector>

namespace testsupport {

// Relay boxes of a hall stand-in: servers on 127.0.0.2, .3, ... that share one port, as the
// station's settings give every box the same port.
class LoopbackBoxes {
public:
    // False when this machine cannot give another loopback address the same port.
    bool start(int count)
    {
        m_boxes.clear();
        m_boxes.push_back(std::make_unique<LoopbackServer>("127.0.0.2"));
        m_port = m_boxes.front()->port();
        for (int i = 1; i < count; ++i) {
            m_boxes.push_back(std::make_unique<LoopbackServer>(
                "127.0.0." + QByteArray::number(i + 2), quint16(m_port)));
            if (!m_boxes.back()->isListening())
                return false;
        }
        return true;
    }
    LoopbackServer &box(int i) { return *m_boxes.at(std::size_t(i)); }
    int count() const { return int(m_boxes.size()); }
    int port() const { return m_port; }
    void clear() { m_boxes.clear(); }

private:
    std::vector<std::unique_ptr<LoopbackServer>> m_boxes;
    int m_port = 0;
};

} // namespace testsupport
