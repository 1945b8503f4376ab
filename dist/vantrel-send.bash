# bash completion for vantrel-send

_vantrel_send() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --type)
            if [[ " ${words[*]} " == *" --platform "* ]]; then
                # The platform's catalogue, as --platform --type list groups it.
                COMPREPLY=($(compgen -W 'list text image voice video shortvideo location link
                    subscribe subscribe_qr unsubscribe scan location_report click view
                    scancode_push scancode_waitmsg pic_sysphoto pic_photo_or_album pic_weixin
                    location_select view_miniprogram templatesendjobfinish masssendjobfinish
                    subscribe_msg_popup_event subscribe_msg_change_event
                    subscribe_msg_sent_event kf_create_session kf_close_session
                    kf_switch_session' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'text click subscribe unsubscribe image location' -- "$cur"))
            fi
            return
            ;;
        --cacert | --body | --junit | --json | --report | --token-file | --aes-key-file | --api-state)
            _filedir
            return
            ;;
        --scenario)
            _filedir '@(yaml|yml)'
            return
            ;;
        --url | --token | --from | --to | --content | -x | --x | -y | --y | --repeat | --retry | \
            --aes-key | --appid | --field | --header | --timeout | --rate | --duration | \
            --connections | --followers | --threads | --api | --patience)
            return # a value of the user's own
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --url --token --token-file --from --to --type --content -x -y
            --sign --verify --show-request --check --strict --repeat --retry
            --platform --encrypt --aes-key --aes-key-file --appid --cacert --insecure --field --header
            --api-state
            --body --probe-forgery --no-retry --timeout --scenario --junit --load --rate
            --duration --connections --followers --threads --json --report --api --patience
            --version' -- "$cur"))
    fi
} &&
    complete -F _vantrel_send vantrel-send
