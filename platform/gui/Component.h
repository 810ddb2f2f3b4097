#pragma once
// Component base: owner, Tag, name, owned components freed with their owner, and removal
// notifications sent before a component's members are destroyed.
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return components_; }

    // Components are never loaded from a form stream here; the flag exists for code that asks.
    bool Loading() const { return loading_; }
    virtual void Loaded() { loading_ = false; }

    // `other` is told (Notification with opRemove) before this component is destroyed.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    int Tag = 0;
    std::string Name;

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    bool loading_ = false;

private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
};

// Settings objects (flow control, timeouts, ...) that belong to a component.
class TPersistent : public TObject {};
