#include "host/plugins/UserNotifier.h"

#include <QMetaObject>
#include <QPointer>

#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

// Hands the system's report of a click back to the notifier on the UI thread.
@interface QuorvelNoticeDelegate : NSObject <UNUserNotificationCenterDelegate>
@property(nonatomic, assign) QPointer<quorvel::host::UserNotifier> *owner;
@end

@implementation QuorvelNoticeDelegate
- (void)userNotificationCenter:(UNUserNotificationCenter *)center
    didReceiveNotificationResponse:(UNNotificationResponse *)response
             withCompletionHandler:(void (^)(void))completionHandler
{
    Q_UNUSED(center);
    const QString key = QString::fromNSString(response.notification.request.identifier);
    QPointer<quorvel::host::UserNotifier> owner = *self.owner;
    if (owner)
        QMetaObject::invokeMethod(owner.data(), [owner, key] {
            if (owner)
                owner->activated(key);
        }, Qt::QueuedConnection);
    completionHandler();
}

// Shown also while the app is in front: the notices decide for themselves when not to post.
- (void)userNotificationCenter:(UNUserNotificationCenter *)center
       willPresentNotification:(UNNotification *)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler
{
    Q_UNUSED(center);
    Q_UNUSED(notification);
    completionHandler(UNNotificationPresentationOptionBanner);
}
@end

namespace quorvel::host {

struct UserNotifier::Bridge {
    QPointer<UserNotifier> owner;
    QuorvelNoticeDelegate *delegate = nil;
};

UserNotifier::UserNotifier(QObject *parent) : QObject(parent), m_bridge(std::make_unique<Bridge>())
{
    m_bridge->owner = this;
    m_bridge->delegate = [[QuorvelNoticeDelegate alloc] init];
    m_bridge->delegate.owner = &m_bridge->owner;
    UNUserNotificationCenter *center = [UNUserNotificationCenter currentNotificationCenter];
    center.delegate = m_bridge->delegate;
    [center requestAuthorizationWithOptions:UNAuthorizationOptionAlert
                          completionHandler:^(BOOL, NSError *) {
                          }];
}

UserNotifier::~UserNotifier()
{
    UNUserNotificationCenter *center = [UNUserNotificationCenter currentNotificationCenter];
    if (center.delegate == m_bridge->delegate)
        center.delegate = nil;
    [m_bridge->delegate release];
}

void UserNotifier::post(const QString &key, const Notice &notice, std::function<void()> onActivated)
{
    m_onActivated.insert(key, std::move(onActivated));
    UNMutableNotificationContent *content = [[UNMutableNotificationContent alloc] init];
    content.title = notice.title.toNSString();
    content.body = notice.body.toNSString();
    // The same identifier replaces the notice shown under it.
    UNNotificationRequest *request = [UNNotificationRequest requestWithIdentifier:key.toNSString()
                                                                          content:content
                                                                          trigger:nil];
    [[UNUserNotificationCenter currentNotificationCenter] addNotificationRequest:request
                                                           withCompletionHandler:^(NSError *) {
                                                           }];
    [content release];
}

void UserNotifier::activated(const QString &key)
{
    if (const auto run = m_onActivated.value(key))
        run();
}

} // namespace quorvel::host
